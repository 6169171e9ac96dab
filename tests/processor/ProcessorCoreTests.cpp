/*
 * Tests of what EqAudioProcessor states about itself before any audio runs. They cover the
 * defaults of its four parameters and state properties, the plug-in identity answers, the order
 * and ranges of the hosted parameters, and boost's snapping to steps of 0.1. They also check which
 * bus layouts are accepted and how boost changes turn into model requests on the engine. Each test
 * builds a fresh processor and calls no prepareToPlay or processBlock.
 */
#include "EqAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // A disabled set adds no bus at all, so a case can describe a layout whose input or output
    // side is missing entirely.
    juce::AudioProcessor::BusesLayout makeLayout (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (! in.isDisabled())
            layout.inputBuses.add (in);
        if (! out.isDisabled())
            layout.outputBuses.add (out);
        return layout;
    }
}

TEST (ProcessorCore, FreshProcessorHasDefaultsAndIdentity)
{
    EqAudioProcessor processor;

    // Raw parameter values are in plain units, so the boost default of 50 is the middle of its 0
    // to 100 range.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 50.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("input gain")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("output gain")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("engaged")->load(), 1.0f);

    const auto& state = processor.parameters.state;
    // The state tree is typed "Dunmere" and starts with a presetName of "Default" and a version of
    // "1.0.0". It has no "size" property, and the editor scale starts at 0.75 outside the tree.
    EXPECT_EQ (state.getType().toString(), "Dunmere");
    EXPECT_EQ (state.getProperty ("presetName").toString(), "Default");
    EXPECT_EQ (state.getProperty ("version").toString(), "1.0.0");
    EXPECT_FALSE (state.hasProperty ("size"));
    EXPECT_DOUBLE_EQ (processor.editorScale.load(), 0.75);

    // The default boost of 50 selects index 9 of the 19 models, and target and current agree
    // before anything is processed. In a later test a boost of 100 gives 18, the last index.
    EXPECT_EQ (processor.getModelEngine().getTargetIndex(), 9);
    EXPECT_EQ (processor.getModelEngine().getCurrentIndex(), 9);
    EXPECT_EQ (processor.getModels().size(), 19u);
    // Before preparation both meters read 0 dB; the signal path tests show prepareToPlay resetting
    // them to -100 dB.
    EXPECT_EQ (processor.getInputLevelDb(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelDb(), 0.0f);

    EXPECT_EQ (processor.getName(), "Kelvaro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // The processor has exactly one program: selecting 3 leaves it at 0, and every name is empty,
    // even for the out-of-range index 7.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
    // No parameter is reported to the host as the bypass, so "engaged" stays an ordinary
    // parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorCore, EveryModelSlotIsFilled)
{
    EqAudioProcessor processor;
    for (const auto& model : processor.getModels())
        EXPECT_NE (model, nullptr);
}

TEST (ProcessorCore, ParametersAreExposedInOrderWithTheirRanges)
{
    struct Case
    {
        const char* id;
        const char* name;
        float min, max, defaultValue;
    };
    const Case cases[] = {
        { "boost", "Boost", 0.0f, 100.0f, 50.0f },
        { "input gain", "Input Level", -12.0f, 12.0f, 0.0f },
        { "output gain", "Output Level", -20.0f, 20.0f, 0.0f },
        { "engaged", "Engage", 0.0f, 1.0f, 1.0f },
    };

    EqAudioProcessor processor;
    const auto& hosted = processor.getParameters();
    // Exactly four parameters are hosted, and their order must match the cases, since they are
    // compared by index.
    ASSERT_EQ (hosted.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        // ASSERT_NE stops the test here if a hosted parameter is no ranged parameter, before its
        // members are used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hosted[i]);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, c.min) << c.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, c.max) << c.id;
        // The default is stored normalised, so it is converted back to plain units before it is
        // compared with the table.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue) << c.id;
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_TRUE (parameter->getLabel().isEmpty());
    }

    // Only "engaged", the fourth, is checked to be an AudioParameterBool.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (hosted[3]), nullptr);
}

TEST (ProcessorCore, ValuesSnapToTheTenthStep)
{
    EqAudioProcessor processor;
    auto* boost = processor.parameters.getParameter ("boost");
    // A request of 33.33 reads back as 33.3, within 1e-4, which shows the 0.1 step of boost's
    // range.
    boost->setValueNotifyingHost (boost->convertTo0to1 (33.33f));
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("boost")->load(), 33.3f, 1e-4f);
}

TEST (ProcessorCore, LayoutRuleAcceptsExactlyThreePairs)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only mono to mono, mono to stereo and stereo to stereo are accepted. Stereo to mono, a
    // missing bus on either side and any other channel set are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::discreteChannels (3), Set::stereo(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::createLCR(), Set::stereo(), false },
    };

    EqAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorCore, BoostChangesBecomeModelRequests)
{
    EqAudioProcessor processor;
    auto* boost = processor.parameters.getParameter ("boost");

    boost->setValueNotifyingHost (boost->convertTo0to1 (100.0f));
    // The target index changes as soon as the parameter does, while the current index stays at 9.
    EXPECT_EQ (processor.getModelEngine().getTargetIndex(), 18);
    // Only the audio thread takes the request over.
    EXPECT_EQ (processor.getModelEngine().getCurrentIndex(), 9);

    auto* gain = processor.parameters.getParameter ("input gain");
    // Input gain at its normalised maximum, 12 dB, leaves the target unchanged, so only boost
    // feeds model requests.
    gain->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.getModelEngine().getTargetIndex(), 18);
}

TEST (ProcessorCore, BusesAreStereoInputAndOutput)
{
    EqAudioProcessor processor;
    // One bus each way, named "Input" and "Output", both stereo by default.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
}
