/*
 * Checks the buses the plug-in declares through the SDK component and processor: one stereo main
 * audio bus each way and no event buses. It also checks which input and output speaker
 * arrangements setArrangements accepts, and that accepted ones read back unchanged.
 */
#include "KelvaroSdkHost.h"
#include "Utf16.h"

#include <pluginterfaces/vst/vstspeaker.h>

using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

TEST (VstBuses, OneStereoAudioBusEachWayAndNoEventBus)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    auto& component = instance->component();

    // No event bus in either direction, so there is no MIDI in or out.
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    struct Case
    {
        Vst::BusDirection direction;
        const char* name;
    };

    for (const auto& c : { Case { Vst::kInput, "Input" }, Case { Vst::kOutput, "Output" } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (component.getBusCount (Vst::kAudio, c.direction), 1);

        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, c.direction, 0, info), kResultOk);
        EXPECT_EQ (toUtf8 (info.name), c.name);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        // The flags are a bit mask; only the default-active bit is checked.
        EXPECT_TRUE (info.flags & Vst::BusInfo::kDefaultActive);

        Vst::SpeakerArrangement arrangement = 0;
        // Before any setArrangements call, the processor must report stereo on both sides.
        ASSERT_EQ (instance->processor().getBusArrangement (c.direction, 0, arrangement), kResultOk);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo);
    }
}

TEST (VstBuses, AcceptsMonoOrStereoWithoutFoldingStereoDown)
{
    struct Case
    {
        const char* label;
        Vst::SpeakerArrangement input, output;
        bool accepted;
    };

    // Accepted: mono to mono, mono to stereo, stereo to stereo. Rejected: stereo folded down to
    // mono, and anything with more than two channels on either side.
    const Case cases[] {
        { "mono to mono", SpeakerArr::kMono, SpeakerArr::kMono, true },
        { "mono to stereo", SpeakerArr::kMono, SpeakerArr::kStereo, true },
        { "stereo to stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true },
        { "stereo to mono", SpeakerArr::kStereo, SpeakerArr::kMono, false },
        { "stereo to 5.1", SpeakerArr::kStereo, SpeakerArr::k51, false },
        { "three channels to stereo", SpeakerArr::k30Cine, SpeakerArr::kStereo, false },
        { "5.1 to 5.1", SpeakerArr::k51, SpeakerArr::k51, false },
    };

    // All cases run in order on one instance. The read-back only follows an accepted call, so a
    // rejected call is judged by its return value alone.
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (instance->setArrangements (c.input, c.output), c.accepted);

        if (c.accepted)
        {
            Vst::SpeakerArrangement input = 0, output = 0;
            // An accepted pair must read back exactly as requested. For example, mono to stereo
            // must keep its mono input and not be widened to stereo.
            ASSERT_EQ (instance->processor().getBusArrangement (Vst::kInput, 0, input), kResultOk);
            ASSERT_EQ (instance->processor().getBusArrangement (Vst::kOutput, 0, output), kResultOk);
            EXPECT_EQ (input, c.input);
            EXPECT_EQ (output, c.output);
        }
    }
}
