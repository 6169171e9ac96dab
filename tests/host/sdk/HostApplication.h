#pragma once

#include "HostObject.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

/** The host context given to IComponent::initialize and IEditController::initialize.
    It creates nothing: the test host connects component and controller directly,
    so the plug-in never needs host-made messages. */
class HostApplication final : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};
