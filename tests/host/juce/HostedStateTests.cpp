#include "JuceHostedKelvaro.h"

TEST (JuceHostState, ProjectStateRestoresIntoAFreshInstance)
{
    struct Setting
    {
        const char* name;
        float normalised;
    };

    // All away from their defaults, so that a restore that kept the defaults fails.
    const Setting settings[] { { "Boost", 0.8f }, { "Input Level", 0.75f }, { "Output Level", 0.25f }, { "Engage", 0.0f } };

    juce::MemoryBlock saved;
    {
        auto plugin = openPreparedKelvaro();
        ASSERT_NE (plugin, nullptr);

        for (const auto& s : settings)
            if (auto* parameter = parameterNamed (*plugin, s.name))
                parameter->setValueNotifyingHost (s.normalised);

        // Hosts deliver automation with the audio, so one block carries it to the processor.
        renderToneRms (*plugin, 512, 2);
        plugin->getStateInformation (saved);
    }

    ASSERT_GT (saved.getSize(), 0u);
    auto restored = openPreparedKelvaro();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        auto* parameter = parameterNamed (*restored, s.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValue(), s.normalised, 1.0e-4);
    }
}
