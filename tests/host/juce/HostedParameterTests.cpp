/*
 * Checks the parameters as a JUCE host sees them: their order, names, VST3 IDs, defaults, and the
 * text shown for chosen values. The IDs are computed with vst3ParameterIdFor rather than read from
 * the wrapper.
 */
#include "JuceHostedKelvaro.h"

#include "../common/KelvaroIdentity.h"
#include "../common/Vst3ParameterIdRule.h"

namespace
{
juce::String hostedId (juce::AudioProcessorParameter& parameter)
{
    // A parameter that is not a hosted VST3 parameter yields an empty ID, so the comparison fails
    // instead of dereferencing null.
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr ? hosted->getParameterID() : juce::String();
}
} // namespace

TEST (JuceHostParameters, FourParametersThenTheBypassInHostOrder)
{
    auto plugin = openPreparedKelvaro();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // The four processor parameters, then the wrapper's bypass.
    ASSERT_EQ (parameters.size(), 5);

    for (size_t i = 0; i < KelvaroIdentity::processorParameters.size(); ++i)
    {
        const auto& expected = KelvaroIdentity::processorParameters[i];
        auto& parameter = *parameters[static_cast<int> (i)];
        SCOPED_TRACE (expected.title.data());

        EXPECT_EQ (parameter.getName (100), juce::String (expected.title.data()));
        // juce::String of an unsigned number is its decimal text, which is the form the hosted ID
        // is expected to take here.
        EXPECT_EQ (hostedId (parameter), juce::String (vst3ParameterIdFor (expected.id)));
        EXPECT_FLOAT_EQ (parameter.getDefaultValue(), static_cast<float> (expected.defaultNormalised));
        // A freshly opened instance has not moved anything, so each current value equals its
        // default.
        EXPECT_FLOAT_EQ (parameter.getValue(), static_cast<float> (expected.defaultNormalised));
        EXPECT_TRUE (parameter.isAutomatable());
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass must come last, at index 4, after the processor's own parameters.
    EXPECT_EQ (bypass, parameters[4]);
    EXPECT_EQ (bypass->getName (100), juce::String (KelvaroIdentity::bypassTitle.data()));
    EXPECT_EQ (hostedId (*bypass), juce::String (wrapperBypassParameterId));
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (JuceHostParameters, ValuesReadBackAsThePluginShowsThem)
{
    struct Case
    {
        const char* name;
        float normalised;
        const char* text;
    };

    // Boost snaps to its 0.1 step; the gains read in dB of their own ranges.
    const Case cases[] {
        { "Boost", 0.3333f, "33.3" },
        { "Boost", 1.0f, "100.0" },
        { "Input Level", 0.75f, "6.0" },
        { "Output Level", 0.0f, "-20.0" },
        { "Output Level", 0.25f, "-10.0" },
    };

    auto plugin = openPreparedKelvaro();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.normalised));
        auto* parameter = parameterNamed (*plugin, c.name);
        ASSERT_NE (parameter, nullptr);
        // The text must match exactly. For example, Boost at 0.3333 must read "33.3", not "33.33".
        EXPECT_EQ (parameter->getText (c.normalised, 100), c.text);
    }
}
