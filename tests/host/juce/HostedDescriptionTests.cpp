/*
 * Checks what JUCE's VST3 hosting reports about the built bundle, once from a scan and once from a
 * prepared instance. Both are compared against the shared answers in KelvaroIdentity.
 */
#include "JuceHostedKelvaro.h"

#include "../common/KelvaroIdentity.h"

// The bundle carries a moduleinfo.json, from which JUCE's scan reads the
// description without instantiating anything, so channel counts only show on
// an instance.
TEST (JuceHostScan, FindsOneEffectFromOrvalen)
{
    Vst3BundleLoader loader;
    const auto found = loader.describe (builtKelvaroBundle());
    // Exactly one description is expected. A bundle that offers none or several fails here, before
    // any field is read.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found.getFirst();

    EXPECT_EQ (description.pluginFormatName, "VST3");
    // The identity strings come from string literals, so data() points at null-terminated text
    // that juce::String can take.
    EXPECT_EQ (description.name, juce::String (KelvaroIdentity::name.data()));
    EXPECT_EQ (description.descriptiveName, juce::String (KelvaroIdentity::name.data()));
    EXPECT_EQ (description.manufacturerName, juce::String (KelvaroIdentity::vendor.data()));
    EXPECT_EQ (description.version, juce::String (KelvaroIdentity::version.data()));
    EXPECT_EQ (description.category, juce::String (KelvaroIdentity::subCategories.data()));
    EXPECT_FALSE (description.isInstrument);
    // The description must point back at the bundle the loader was given, whether that came from
    // KELVARO_VST3_BUNDLE or from the build.
    EXPECT_EQ (juce::File (description.fileOrIdentifier), builtKelvaroBundle());
}

TEST (JuceHostScan, InstanceAnswersAsAStereoEffectWithoutMidi)
{
    auto plugin = openPreparedKelvaro();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), juce::String (KelvaroIdentity::name.data()));
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    // Stereo on both sides, with one bus each way as checked above.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}
