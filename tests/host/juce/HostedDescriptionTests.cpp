#include "JuceHostedKelvaro.h"

#include "../common/KelvaroIdentity.h"

TEST (JuceHostScan, FindsOneStereoEffectFromOrvalen)
{
    Vst3BundleLoader loader;
    const auto found = loader.describe (builtKelvaroBundle());
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found.getFirst();

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, juce::String (KelvaroIdentity::name.data()));
    EXPECT_EQ (description.descriptiveName, juce::String (KelvaroIdentity::name.data()));
    EXPECT_EQ (description.manufacturerName, juce::String (KelvaroIdentity::vendor.data()));
    EXPECT_EQ (description.version, juce::String (KelvaroIdentity::version.data()));
    EXPECT_EQ (description.category, juce::String (KelvaroIdentity::subCategories.data()));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (juce::File (description.fileOrIdentifier), builtKelvaroBundle());
}

TEST (JuceHostScan, InstanceAnswersAsAnEffectWithoutMidi)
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
}
