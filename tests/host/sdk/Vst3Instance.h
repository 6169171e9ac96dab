#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>
#include <string>
#include <vector>

/** Audio for one bus: one vector of samples per channel. */
using ChannelBuffers = std::vector<std::vector<float>>;

/** One plug-in instance as a VST3 host builds it: the component from the
    factory's audio module class, its controller from the class the component
    names, both initialised with the host context, connected to each other and
    the controller told the component's state. */
class Vst3Instance
{
public:
    static std::unique_ptr<Vst3Instance> create (Steinberg::IPluginFactory& factory,
                                                 Steinberg::FUnknown* hostContext,
                                                 std::string& errorMessage);
    ~Vst3Instance();

    Steinberg::Vst::IComponent& component() const noexcept { return *componentPtr; }
    Steinberg::Vst::IAudioProcessor& processor() const noexcept { return *processorPtr; }
    Steinberg::Vst::IEditController& controller() const noexcept { return *controllerPtr; }

    /** Proposes one main input and one main output arrangement; true when taken. */
    bool setArrangements (Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output);

    /** setupProcessing, then activation and the start of processing, in host order. */
    bool startProcessing (double sampleRate, Steinberg::int32 maxBlockSize);
    void stopProcessing();

    /** Runs one block; the output buffers must already have their channel count. */
    Steinberg::tresult process (ChannelBuffers& input, ChannelBuffers& output, Steinberg::int32 numSamples,
                                Steinberg::Vst::IParameterChanges* changes = nullptr);

    /** The component's saved state, as a host stores it in a project. */
    std::string saveState();

    /** Restores a saved state into the component, then tells the controller, in host order. */
    bool restoreState (const std::string& state);

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

private:
    Vst3Instance() = default;

    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    bool componentInitialised = false;
    bool controllerInitialised = false;
    bool active = false;
    double sampleRate = 48000.0;
    Steinberg::int64 samplePosition = 0;
};

/** The class ID of the first factory class of the given category, or false. */
bool findClassId (Steinberg::IPluginFactory& factory, const std::string& category, Steinberg::TUID classId);
