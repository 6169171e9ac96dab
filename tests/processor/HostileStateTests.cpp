#include "EqAudioProcessor.h"

#include "../common/ChildProcess.h"
#include "../common/HostileStateChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
    // A restore of a few hundred bytes takes microseconds; this is only here to
    // turn an endless loop into a failure.
    constexpr unsigned restoreAlarmSeconds = 20;

    /** Everything a restore may change: the tree (parameters and properties),
        the editor scale and the model the engine is asked for. */
    juce::String observableState (EqAudioProcessor& processor)
    {
        return processor.parameters.copyState().toXmlString() + "\nscale " + juce::String (processor.editorScale.load())
               + "\ntarget model " + juce::String (processor.getModelEngine().getTargetIndex());
    }

    void restore (EqAudioProcessor& processor, const std::string& chunk)
    {
        processor.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
    }

    juce::MemoryBlock saveState (EqAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    std::string chunkText (const juce::MemoryBlock& chunk)
    {
        return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
    }

    /** Settings away from every default, so that a restore to defaults shows. */
    void moveEverythingAwayFromDefaults (EqAudioProcessor& processor)
    {
        processor.parameters.getParameter ("boost")->setValueNotifyingHost (0.2f);
        processor.parameters.getParameter ("input gain")->setValueNotifyingHost (0.75f);
        processor.parameters.getParameter ("output gain")->setValueNotifyingHost (0.25f);
        processor.parameters.getParameter ("engaged")->setValueNotifyingHost (0.0f);
        processor.parameters.state.setProperty ("presetName", "Mine", nullptr);
        processor.parameters.state.setProperty ("size", 1.0, nullptr);
        processor.editorScale = 1.0;
    }
}

// Each chunk runs in a child of its own, so that a crash or an endless loop
// fails that row and names it.
TEST (HostileState, EveryHostileChunkIsRefusedAndChangesNothing)
{
    EqAudioProcessor processor;
    moveEverythingAwayFromDefaults (processor);

    for (const auto& chunk : HostileStateChunks::all())
    {
        SCOPED_TRACE (chunk.what);

        const auto outcome = runInChild (
            [&]
            {
                const auto before = observableState (processor);
                restore (processor, chunk.bytes);
                const auto after = observableState (processor);

                if (after == before)
                    return 0;

                std::cerr << "state before:\n" << before << "\nstate after:\n" << after << std::endl;
                return 1;
            },
            restoreAlarmSeconds);

        EXPECT_TRUE (outcome.exitedWith (0)) << chunk.what << ": " << outcome.describe();
    }
}

// The lenient parser used to take a prefix of a chunk as a root without
// PARAMs, which reset every parameter: no proper prefix of a saved chunk may
// be accepted, wherever it is cut and whether or not the length field was
// fixed up to match.
TEST (HostileState, AChunkCutAnywhereIsRefused)
{
    EqAudioProcessor source;
    moveEverythingAwayFromDefaults (source);
    const auto text = chunkText (saveState (source));

    EqAudioProcessor target;
    moveEverythingAwayFromDefaults (target);
    target.parameters.getParameter ("boost")->setValueNotifyingHost (0.7f);
    const auto before = observableState (target);

    for (size_t length = 1; length < text.size(); ++length)
    {
        const auto prefix = text.substr (0, length);
        restore (target, HostileStateChunks::withHeader (prefix));
        restore (target, HostileStateChunks::withHeader (prefix, static_cast<std::uint32_t> (text.size())));
        ASSERT_EQ (observableState (target), before) << "accepted a chunk cut after " << length << " bytes: " << prefix;
    }
}

// A value that is not a finite number within the parameter's range is taken
// as no value at all, as a PARAM without one is: the parameter goes to its
// default. Its neighbours restore as usual.
TEST (HostileState, ANonFiniteOrOutOfRangeValueIsTakenAsMissing)
{
    struct Case
    {
        const char* id;
        const char* value; // nullptr: a PARAM without a value
        float expected;
        bool takenAsMissing;
    };

    const Case cases[] = {
        // No value at all: the parameter tree's own answer, which the rest follow.
        { "boost", nullptr, 50.0f, true },       { "engaged", nullptr, 1.0f, true },
        { "boost", "nan", 50.0f, true },         { "boost", "NaN", 50.0f, true },
        { "boost", "inf", 50.0f, true },         { "boost", "-inf", 50.0f, true },
        { "boost", "1e39", 50.0f, true },        { "boost", "100.1", 50.0f, true },
        { "boost", "-0.1", 50.0f, true },        { "input gain", "nan", 0.0f, true },
        { "input gain", "12.5", 0.0f, true },    { "output gain", "nan", 0.0f, true },
        { "output gain", "-1e300", 0.0f, true }, { "engaged", "nan", 1.0f, true },
        { "engaged", "2", 1.0f, true },
        // Within range: restored as they stand, the ends included.
        { "boost", "100", 100.0f, false },       { "boost", "0", 0.0f, false },
        { "input gain", "-12", -12.0f, false },  { "output gain", "20.0", 20.0f, false },
        { "engaged", "0", 0.0f, false },
    };

    const std::pair<const char*, const char*> others[] = {
        { "boost", "20" }, { "input gain", "6" }, { "output gain", "-10" }, { "engaged", "0" }
    };

    EqAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + (c.value != nullptr ? c.value : "(no value)"));

        std::string params;

        for (const auto& [id, value] : others)
        {
            if (std::string (id) != c.id)
                params += std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
            else if (c.value != nullptr)
                params += std::string ("<PARAM id=\"") + id + "\" value=\"" + c.value + "\"/>";
            else
                params += std::string ("<PARAM id=\"") + id + "\"/>";
        }

        moveEverythingAwayFromDefaults (processor);
        restore (processor,
                 HostileStateChunks::withHeader (HostileStateChunks::declaration
                                                 + R"(<Dunmere presetName="Values" version="1.0.0">)" + params
                                                 + "</Dunmere>"));

        ASSERT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Values");

        for (const auto& [id, value] : others)
        {
            const auto restored = processor.parameters.getRawParameterValue (id)->load();
            const auto expected = std::string (id) == c.id ? c.expected : juce::String (value).getFloatValue();
            EXPECT_TRUE (std::isfinite (restored)) << id;
            EXPECT_FLOAT_EQ (restored, expected) << id;
        }

        // What is saved again is the value in use, not the text that was refused.
        if (c.takenAsMissing && c.value != nullptr)
        {
            const auto saved = chunkText (saveState (processor));
            EXPECT_EQ (saved.find (std::string ("value=\"") + c.value + "\""), std::string::npos) << saved;
        }
    }
}

// Chunks that JUCE's own reading mishandled restore what they say, and what is
// saved from them restores to the same state and saves again byte for byte.
// Each runs in a child, so that a throw or a runaway allocation fails its row.
TEST (HostileState, ChunksJuceMisreadRestoreWhatTheySayAndSaveIntoChunksThatRestore)
{
    EqAudioProcessor processor;

    for (const auto& chunk : HostileStateChunks::misreadByJuce())
    {
        SCOPED_TRACE (chunk.what);

        const auto outcome = runInChild (
            [&]
            {
                restore (processor, HostileStateChunks::knownState());
                restore (processor, chunk.bytes);

                const auto boost = processor.parameters.getRawParameterValue ("boost")->load();
                const auto presetName = processor.parameters.state.getProperty ("presetName").toString();
                const auto saved = saveState (processor);

                EqAudioProcessor again;
                restore (again, std::string (static_cast<const char*> (saved.getData()), saved.getSize()));
                const auto savedAgain = saveState (again);

                if (presetName == "Accepted" && std::abs (boost - chunk.boost) < 1.0e-6f && savedAgain == saved && saved.getSize() < 1024)
                    return 0;

                std::cerr << "restored \"" << presetName << "\", boost " << boost << "\nsaved:       " << chunkText (saved)
                          << "\nsaved again: " << chunkText (savedAgain) << std::endl;
                return 1;
            },
            restoreAlarmSeconds);

        EXPECT_TRUE (outcome.exitedWith (0)) << chunk.what << ": " << outcome.describe();
    }
}
