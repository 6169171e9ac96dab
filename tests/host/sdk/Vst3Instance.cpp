/*
 * Builds one VST3 plug-in instance the way a host does, then drives its processing and state for
 * tests. create runs the steps in order and returns null with errorMessage set at the first that
 * fails; the destructor then undoes only the steps that succeeded. After create, setArrangements
 * and startProcessing come before process, and saveState and restoreState move the component's
 * state as raw bytes through a memory stream.
 */
#include "Vst3Instance.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>

#include <cstring>

using namespace Steinberg;

// Takes the first class in index order whose category matches and copies its 16-byte ID; classes
// whose info cannot be read are skipped, and with no match classId is left untouched.
bool findClassId (IPluginFactory& factory, const std::string& category, TUID classId)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory.getClassInfo (i, &info) == kResultOk && category == info.category)
        {
            std::memcpy (classId, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

std::unique_ptr<Vst3Instance> Vst3Instance::create (IPluginFactory& factory, FUnknown* hostContext,
                                                    std::string& errorMessage)
{
    // Held by unique_ptr from the start so each early return destroys it, and the destructor
    // terminates whatever was already initialised.
    std::unique_ptr<Vst3Instance> instance (new Vst3Instance());

    TUID componentId {};

    if (! findClassId (factory, kVstAudioEffectClass, componentId))
    {
        errorMessage = "no audio module class";
        return nullptr;
    }

    Vst::IComponent* rawComponent = nullptr;

    if (factory.createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)) != kResultOk
        || rawComponent == nullptr)
    {
        errorMessage = "the factory did not create the component";
        return nullptr;
    }

    // owned adopts the reference createInstance handed out rather than adding one, so releasing
    // componentPtr frees the component.
    instance->componentPtr = owned (rawComponent);

    if (instance->componentPtr->initialize (hostContext) != kResultOk)
    {
        errorMessage = "the component refused to initialise";
        return nullptr;
    }

    // Set only after initialize succeeded, so terminate is called only on an initialised
    // component.
    instance->componentInitialised = true;
    instance->processorPtr = FUnknownPtr<Vst::IAudioProcessor> (instance->componentPtr);

    if (instance->processorPtr == nullptr)
    {
        errorMessage = "the component is no IAudioProcessor";
        return nullptr;
    }

    TUID controllerId {};

    if (instance->componentPtr->getControllerClassId (controllerId) != kResultOk)
    {
        errorMessage = "the component names no controller class";
        return nullptr;
    }

    Vst::IEditController* rawController = nullptr;

    if (factory.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)) != kResultOk
        || rawController == nullptr)
    {
        errorMessage = "the factory did not create the controller";
        return nullptr;
    }

    // Buses flagged active by default are only a hint: a host switches on the
    // buses it will feed, and JUCE's wrapper ignores buses nobody switched on.
    instance->componentPtr->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    instance->componentPtr->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    instance->controllerPtr = owned (rawController);

    if (instance->controllerPtr->initialize (hostContext) != kResultOk)
    {
        errorMessage = "the controller refused to initialise";
        return nullptr;
    }

    instance->controllerInitialised = true;
    // If either side is not a connection point, create fails before connect; the destructor's
    // check that both are non-null then skips disconnecting.
    instance->componentConnection = FUnknownPtr<Vst::IConnectionPoint> (instance->componentPtr);
    instance->controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (instance->controllerPtr);

    if (instance->componentConnection == nullptr || instance->controllerConnection == nullptr)
    {
        errorMessage = "component or controller is no connection point";
        return nullptr;
    }

    instance->componentConnection->connect (instance->controllerConnection);
    instance->controllerConnection->connect (instance->componentConnection);

    // Hosts hand the controller the component's state right after connecting,
    // so that both sides start from the same parameter values.
    auto stream = owned (new MemoryStream());

    if (instance->componentPtr->getState (stream) == kResultOk)
    {
        // getState leaves the position at the end of what it wrote, so the stream is rewound for
        // setComponentState to read from the first byte.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        instance->controllerPtr->setComponentState (stream);
    }

    return instance;
}

Vst3Instance::~Vst3Instance()
{
    // Teardown reverses create and startProcessing: processing stops, the connections go, then the
    // controller and finally the component are terminated.
    stopProcessing();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (controllerInitialised)
        controllerPtr->terminate();

    if (componentInitialised)
        componentPtr->terminate();
}

bool Vst3Instance::setArrangements (Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    // Only kResultTrue counts as taken; one arrangement per direction, for the main bus.
    return processorPtr->setBusArrangements (&input, 1, &output, 1) == kResultTrue;
}

bool Vst3Instance::startProcessing (double rate, int32 maxBlockSize)
{
    // A running instance is deactivated first, since VST3 allows setupProcessing only while
    // inactive; a second call with a new rate thus restarts it, with samplePosition back at 0.
    stopProcessing();

    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = rate;

    if (processorPtr->setupProcessing (setup) != kResultOk)
        return false;

    if (componentPtr->setActive (true) != kResultOk)
        return false;

    active = true;
    sampleRate = rate;
    samplePosition = 0;
    processorPtr->setProcessing (true);
    return true;
}

void Vst3Instance::stopProcessing()
{
    // Without a successful start there is nothing to undo; the steps run in reverse of
    // startProcessing.
    if (! active)
        return;

    processorPtr->setProcessing (false);
    componentPtr->setActive (false);
    active = false;
}

tresult Vst3Instance::process (ChannelBuffers& input, ChannelBuffers& output, int32 numSamples,
                               Vst::IParameterChanges* changes)
{
    // The pointer arrays live for the length of the call only; every channel vector must hold at
    // least numSamples values.
    std::vector<float*> inputPointers, outputPointers;

    for (auto& channel : input)
        inputPointers.push_back (channel.data());

    for (auto& channel : output)
        outputPointers.push_back (channel.data());

    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = static_cast<int32> (inputPointers.size());
    inputBus.channelBuffers32 = inputPointers.data();

    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = static_cast<int32> (outputPointers.size());
    outputBus.channelBuffers32 = outputPointers.data();

    Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    // The block carries the position before it is advanced: with 512-sample blocks after a start,
    // the first block reports 0, the second 512.
    context.projectTimeSamples = samplePosition;
    context.state = Vst::ProcessContext::kPlaying;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
    data.processContext = &context;

    samplePosition += numSamples;
    return processorPtr->process (data);
}

std::string Vst3Instance::saveState()
{
    auto stream = owned (new MemoryStream());

    // A failing getState yields an empty string.
    if (componentPtr->getState (stream) != kResultOk)
        return {};

    return std::string (stream->getData(), static_cast<size_t> (stream->getSize()));
}

bool Vst3Instance::restoreState (const std::string& state)
{
    auto stream = owned (new MemoryStream());
    int32 written = 0;
    // Writing leaves the position at the end, so the stream is rewound before setState reads it.
    stream->write (const_cast<char*> (state.data()), static_cast<int32> (state.size()), &written);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);

    if (componentPtr->setState (stream) != kResultOk)
        return false;

    // setState consumed the stream, so it is rewound again and the controller reads the same
    // bytes, only once the component accepted them.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return controllerPtr->setComponentState (stream) == kResultOk;
}
