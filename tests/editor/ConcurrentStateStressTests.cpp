// A DAW drives one plug-in instance from three threads at once: the audio thread processes and
// automates, a host thread saves and restores the state (autosave, preset recall, undo), and the
// message thread runs the editor. All three reach the same parameter tree, so this test runs
// them together for a few seconds and then checks that the processor survived in a usable state.
// A fault here shows as a crash or a sanitizer report rather than as a failed expectation;
// scripts/run-sanitized-tests.sh --thread runs it under ThreadSanitizer.
// KELVARO_STRESS_SECONDS sets the length of the run (default 3 s).

#include "CentralPanelChildren.h"
#include "EditorTestSupport.h"
#include "EqAudioProcessor.h"
#include "EqAudioProcessorEditor.h"
#include "OpenEditor.h"

#include <gtest/gtest.h>

#include <iterator>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

using namespace EditorTestSupport;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlockSize = 512;
    const char* const parameterIds[] = { "boost", "input gain", "output gain", "engaged" };

    double stressSeconds()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("KELVARO_STRESS_SECONDS", {});
        return text.isEmpty() ? 3.0 : juce::jmax (0.1, text.getDoubleValue());
    }

    void setPlainValue (EqAudioProcessor& processor, const char* id, float value)
    {
        auto& parameter = *processor.parameters.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    float plainValue (EqAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    juce::MemoryBlock save (EqAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    void restore (EqAudioProcessor& processor, const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }

    /** A state that a host recalls from a preset or an older project: other values than the
        running instance has, with or without an editor size, under another preset name. */
    struct RecalledState
    {
        float boost, inputGain, outputGain;
        bool engaged;
        std::optional<double> size;
        const char* presetName;
    };

    const RecalledState recalledStates[] = {
        { 0.0f, -12.0f, -20.0f, false, 0.5, "Quiet" },
        { 100.0f, 12.0f, 20.0f, true, std::nullopt, "Loud" },
        { 33.3f, -3.5f, 6.0f, true, 1.0, "Default" },
        { 75.0f, 0.0f, 0.0f, false, std::nullopt, "Crunch" },
        { 50.0f, 6.5f, -6.5f, true, 0.75, "A preset name long enough to need a few allocations of its own" },
    };

    /** The chunks are written by the processor's own save, so every one of them is accepted. */
    std::vector<juce::MemoryBlock> recalledChunks()
    {
        EqAudioProcessor writer;
        std::vector<juce::MemoryBlock> chunks;

        for (const auto& recalled : recalledStates)
        {
            setPlainValue (writer, "boost", recalled.boost);
            setPlainValue (writer, "input gain", recalled.inputGain);
            setPlainValue (writer, "output gain", recalled.outputGain);
            setPlainValue (writer, "engaged", recalled.engaged ? 1.0f : 0.0f);

            auto state = writer.parameters.state;
            if (recalled.size.has_value())
                state.setProperty ("size", *recalled.size, nullptr);
            else
                state.removeProperty ("size", nullptr);
            state.setProperty (Service::PresetManager::presetNameProperty, recalled.presetName, nullptr);

            chunks.push_back (save (writer));
        }

        return chunks;
    }

    void fillWithTestSignal (juce::AudioBuffer<float>& buffer, double& phase)
    {
        const auto step = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += step)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, 0.3f * static_cast<float> (std::sin (phase + channel)));
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    struct AudioThreadTally
    {
        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFiniteBlocks { 0 };
    };

    /** The audio thread as a VST3 wrapper runs it: blocks of changing sizes, with the host's
        automation applied to every parameter from this same thread between them. */
    void runAudioThread (EqAudioProcessor& processor, const std::atomic<bool>& stop, AudioThreadTally& tally)
    {
        constexpr int blockSizes[] = { 64, 512, 128, 256, 96, 512 };
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        juce::Random automation (17);
        double phase = 0.0;

        for (std::size_t block = 0; ! stop.load(); ++block)
        {
            buffer.setSize (2, blockSizes[block % std::size (blockSizes)], false, false, true);
            fillWithTestSignal (buffer, phase);

            for (const auto* id : parameterIds)
                processor.parameters.getParameter (id)->setValueNotifyingHost (automation.nextFloat());

            processor.processBlock (buffer, midi);

            if (! allFinite (buffer))
                ++tally.nonFiniteBlocks;
            ++tally.blocks;
        }
    }

    struct HostThreadTally
    {
        std::atomic<int> restores { 0 };
        std::atomic<int> emptySaves { 0 };
    };

    /** The host's own thread: every save is followed by a restore, alternately of the chunk it
        just saved (autosave, undo) and of a recalled preset. */
    void runHostThread (EqAudioProcessor& processor, const std::vector<juce::MemoryBlock>& recalled,
                        const std::atomic<bool>& stop, HostThreadTally& tally)
    {
        for (std::size_t round = 0; ! stop.load(); ++round)
        {
            const auto saved = save (processor);
            if (saved.isEmpty())
                ++tally.emptySaves;

            restore (processor, round % 2 == 0 ? saved : recalled[(round / 2) % recalled.size()]);
            ++tally.restores;

            // The parameter tree's lock is not fair: a thread that takes it again at once keeps
            // the message thread out for up to seconds, and the editor would hardly run at all.
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    }

    /** What a user does to the open editor in one slice of the message thread's time: clicks
        the resize button, turns the three knobs and steps on the footswitch. */
    void playWithTheEditor (EqAudioProcessorEditor& editor, juce::Random& hand)
    {
        // Each click is a message of its own: the dispatch that follows runs the handler once for each.
        for (int click = 0; click < 4; ++click)
            editor.resizeButton.triggerClick();

        CentralPanelChildren controls (editor.centralComponents);
        if (! controls.complete())
            return;

        // The attachments pass a slider's or a button's change on to its parameter.
        controls.boost->setValue (hand.nextFloat() * 100.0, juce::sendNotificationSync);
        controls.input->setValue (hand.nextFloat() * 24.0 - 12.0, juce::sendNotificationSync);
        controls.output->setValue (hand.nextFloat() * 40.0 - 20.0, juce::sendNotificationSync);
        controls.engage->setToggleState (! controls.engage->getToggleState(), juce::sendNotificationSync);
    }
}

TEST (ConcurrentState, AudioHostAndEditorThreadsTogetherLeaveAWorkingProcessor)
{
    EqAudioProcessor processor;
    const auto recalled = recalledChunks();

    // A host prepares the processor on the message thread before it starts the audio. Preparing
    // every model takes long under a sanitizer, and would eat into the time the threads share.
    processor.prepareToPlay (sampleRate, maxBlockSize);

    std::atomic<bool> stop { false };
    AudioThreadTally audio;
    HostThreadTally host;
    std::thread audioThread ([&] { runAudioThread (processor, stop, audio); });
    std::thread hostThread ([&] { runHostThread (processor, recalled, stop, host); });

    // The message thread is this one. The editor is closed and opened again now and then, as a
    // user does, so that its construction and teardown meet the other two threads as well.
    constexpr int slicesPerEditor = 25;
    juce::Random hand (42);
    auto editor = openEditor (processor);
    int slices = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (editor == nullptr)
            break;

        playWithTheEditor (*editor, hand);
        pumpMessages (1);

        if (++slices % slicesPerEditor == 0)
        {
            closeEditor (processor, editor);
            editor = openEditor (processor);
        }
    }

    stop = true;
    audioThread.join();
    hostThread.join();

    // Scale changes that a restore left for the message thread are delivered before the editor goes.
    pumpMessages (50);
    if (editor != nullptr)
        closeEditor (processor, editor);

    ASSERT_GT (slices, 0) << "the editor could not be opened";
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0) << "of " << audio.blocks.load() << " blocks";
    EXPECT_GT (host.restores.load(), 0);
    EXPECT_EQ (host.emptySaves.load(), 0) << "of " << host.restores.load() << " saves";

    // What the processor saves now is what a fresh instance of it restores.
    EqAudioProcessor fresh;
    restore (fresh, save (processor));
    for (const auto* id : parameterIds)
        EXPECT_FLOAT_EQ (plainValue (fresh, id), plainValue (processor, id)) << id;
    const auto& saved = processor.parameters.state;
    const auto& restored = fresh.parameters.state;
    EXPECT_EQ (restored[Service::PresetManager::presetNameProperty].toString(),
               saved[Service::PresetManager::presetNameProperty].toString());
    // A restore gives a state without an editor size the default one, so only a size that was
    // saved has to come back.
    if (saved.hasProperty ("size"))
    {
        EXPECT_EQ (restored["size"].toString(), saved["size"].toString());
    }

    // And it still makes sound.
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    fillWithTestSignal (buffer, phase);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
}
