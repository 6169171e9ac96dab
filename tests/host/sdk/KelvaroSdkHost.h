#pragma once

#include "Vst3Instance.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

/** The built bundle, loaded once for the whole run as a host keeps a module
    loaded while its instances come and go. */
class KelvaroSdkHost : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

    static Steinberg::IPluginFactory& factory();
    static Steinberg::FUnknown* hostContext();

    /** A fresh, connected instance; the calling test fails when there is none. */
    static std::unique_ptr<Vst3Instance> createInstance();

    static std::string bundlePath();
};
