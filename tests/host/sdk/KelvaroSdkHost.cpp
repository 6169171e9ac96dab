/*
 * Holds one loaded plug-in module and one host context for the whole test run in file-scope
 * pointers. SetUp loads the bundle and makes the host, the static accessors hand both to tests,
 * and TearDown releases them. createInstance builds each instance from that factory and context.
 */
#include "KelvaroSdkHost.h"

#include "HostApplication.h"

#include <cstdlib>

namespace
{
std::unique_ptr<Vst3Module> module;
Steinberg::IPtr<HostApplication> host;
} // namespace

std::string KelvaroSdkHost::bundlePath()
{
    // An environment variable, when set, overrides the bundle path compiled into the tests.
    if (const auto* fromEnvironment = std::getenv ("KELVARO_VST3_BUNDLE"))
        return fromEnvironment;

    return KELVARO_BUILT_BUNDLE;
}

void KelvaroSdkHost::SetUp()
{
    std::string error;
    module = Vst3Module::load (bundlePath(), error);
    ASSERT_NE (module, nullptr) << bundlePath() << ": " << error;
    host = Steinberg::owned (new HostApplication());
}

void KelvaroSdkHost::TearDown()
{
    host = nullptr;
    module.reset();
}

Steinberg::IPluginFactory& KelvaroSdkHost::factory()
{
    return module->getFactory();
}

Steinberg::FUnknown* KelvaroSdkHost::hostContext()
{
    return host;
}

std::unique_ptr<Vst3Instance> KelvaroSdkHost::createInstance()
{
    std::string error;
    auto instance = Vst3Instance::create (factory(), hostContext(), error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
