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
#include "StateChunkReader.h"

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
        std::atomic<int> unreadableSaves { 0 };
    };

    /** A save the processor's own reader takes back, with a PARAM for every parameter. */
    bool isReadableSave (const juce::MemoryBlock& chunk)
    {
        const auto document = StateChunkReader::read (chunk.getData(), static_cast<int> (chunk.getSize()));
        return document.has_value() && document->children.size() == std::size (parameterIds);
    }

    /** The host's own thread: every save is followed by a restore, alternately of the chunk it
        just saved (autosave, undo) and of a recalled preset. Now and then it pauses for longer,
        as hosts do between autosaves, so the editor's clicks are also saved with no restore
        after them. */
    void runHostThread (EqAudioProcessor& processor, const std::vector<juce::MemoryBlock>& recalled,
                        const std::atomic<bool>& stop, HostThreadTally& tally)
    {
        for (std::size_t round = 0; ! stop.load(); ++round)
        {
            const auto saved = save (processor);
            if (! isReadableSave (saved))
                ++tally.unreadableSaves;

            restore (processor, round % 2 == 0 ? saved : recalled[(round / 2) % recalled.size()]);
            ++tally.restores;

            // The parameter tree's lock is not fair: a thread that takes it again at once keeps
            // the message thread out for up to seconds, and the editor would hardly run at all.
            std::this_thread::sleep_for (round % 16 == 15 ? std::chrono::microseconds (50000) : std::chrono::microseconds (20));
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

    // Scale changes that a restore left for the message thread are delivered before the editor
    // goes: the open editor, a newly opened one and the next save then show one scale.
    pumpMessages (50);
    const auto finalSave = save (processor);
    const auto savedDocument = StateChunkReader::read (finalSave.getData(), static_cast<int> (finalSave.getSize()));
    ASSERT_TRUE (savedDocument.has_value());
    const auto* savedSize = savedDocument->root.findAttribute ("size");
    ASSERT_NE (savedSize, nullptr) << "every restore and every click leaves a size to save";
    EXPECT_DOUBLE_EQ (std::stod (*savedSize), processor.editorScale.load());

    if (editor != nullptr)
    {
        EXPECT_DOUBLE_EQ (editor->scale, processor.editorScale.load());
        closeEditor (processor, editor);
    }

    {
        auto reopened = openEditor (processor);
        ASSERT_NE (reopened, nullptr);
        EXPECT_DOUBLE_EQ (reopened->scale, processor.editorScale.load());
        closeEditor (processor, reopened);
    }

    ASSERT_GT (slices, 0) << "the editor could not be opened";
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (audio.nonFiniteBlocks.load(), 0) << "of " << audio.blocks.load() << " blocks";
    EXPECT_GT (host.restores.load(), 0);
    EXPECT_EQ (host.unreadableSaves.load(), 0) << "of " << host.restores.load() << " saves";

    // What the processor saves now is what a fresh instance of it restores.
    EqAudioProcessor fresh;
    restore (fresh, finalSave);
    for (const auto* id : parameterIds)
        EXPECT_FLOAT_EQ (plainValue (fresh, id), plainValue (processor, id)) << id;
    const auto& saved = processor.parameters.state;
    const auto& restored = fresh.parameters.state;
    EXPECT_EQ (restored[Service::PresetManager::presetNameProperty].toString(),
               saved[Service::PresetManager::presetNameProperty].toString());
    EXPECT_DOUBLE_EQ (fresh.editorScale.load(), processor.editorScale.load());

    // And it still plays as a fresh instance with its state does: once the ramps, the crossfade
    // and the models' memory of what came before have passed, the two give the same sound.
    fresh.prepareToPlay (sampleRate, maxBlockSize);
    juce::AudioBuffer<float> stressed (2, maxBlockSize), reference (2, maxBlockSize);
    juce::MidiBuffer midi;
    double stressedPhase = 0.0, referencePhase = 0.0;
    constexpr int settlingBlocks = static_cast<int> (sampleRate) / maxBlockSize;

    for (int block = 0; block <= settlingBlocks; ++block)
    {
        fillWithTestSignal (stressed, stressedPhase);
        fillWithTestSignal (reference, referencePhase);
        processor.processBlock (stressed, midi);
        fresh.processBlock (reference, midi);
    }

    EXPECT_GT (reference.getRMSLevel (0, 0, maxBlockSize), 1.0e-3f) << "the reference itself is silent";
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < maxBlockSize; ++i)
            ASSERT_NEAR (stressed.getSample (channel, i), reference.getSample (channel, i), 1.0e-4f)
                << "channel " << channel << ", sample " << i;
}
