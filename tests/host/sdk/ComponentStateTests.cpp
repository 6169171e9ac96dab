/*
 * Tests the component state the plug-in writes. The XML chunk at its front must be one line
 * holding the default values. Values set by automation must survive a save and a restore into a
 * fresh instance, both in the chunk and in the controller's normalised values. A state with the
 * wrong header must leave the instance as it was. Every saved state is read back through
 * findProcessorChunk and parameterValuesIn.
 */
#include "ChunkText.h"
#include "KelvaroSdkHost.h"
#include "ParameterChanges.h"

#include "../common/Vst3ParameterIdRule.h"

using namespace Steinberg;

namespace
{
// One parameter as each side sees it: id feeds the VST3 ID rule, key is the attribute looked up in
// the XML, normalised is what automation sends, and plain is what the XML must then hold.
struct ParameterSetting
{
    std::u32string_view id;
    const char* key;
    double normalised;
    double plain;
};

// Values away from every default, so that a restore that silently kept the
// defaults cannot pass.
const ParameterSetting settings[] {
    { U"boost", "boost", 0.8, 80.0 },
    { U"input gain", "input gain", 0.75, 6.0 },
    { U"output gain", "output gain", 0.25, -10.0 },
    { U"engaged", "engaged", 0.0, 0.0 },
};

// Sends all settings in a single 256-sample block at offset 0, stops processing and saves. If the
// instance cannot be created or started it returns an empty string, and findProcessorChunk reports
// that as invalid.
std::string stateAfterAutomation()
{
    auto instance = KelvaroSdkHost::createInstance();

    if (instance == nullptr || ! instance->startProcessing (48000.0, 256))
        return {};

    auto changes = owned (new ParameterChanges());

    for (const auto& s : settings)
        changes->add (vst3ParameterIdFor (s.id), 0, s.normalised);

    // Two silent channels; the output is a copy of the input, so it has the same shape.
    ChannelBuffers input (2, std::vector<float> (256, 0.0f)), output = input;
    instance->process (input, output, 256, changes);
    instance->stopProcessing();
    return instance->saveState();
}
} // namespace

TEST (VstState, ComponentStateStartsWithTheSingleLineXmlChunk)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto chunk = findProcessorChunk (instance->saveState());
    ASSERT_TRUE (chunk.valid) << chunk.problem;

    // Requires the declaration and the root element on one line, separated by a single space.
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> <Dunmere )";
    EXPECT_EQ (chunk.xml.compare (0, declaration.size(), declaration), 0) << chunk.xml;
    EXPECT_EQ (chunk.xml.find_first_of ("\r\n"), std::string::npos);
    EXPECT_EQ (chunk.xml.back(), '>');
    EXPECT_NE (chunk.xml.find (R"(presetName="Default")"), std::string::npos);
    EXPECT_NE (chunk.xml.find (R"(version="1.0.0")"), std::string::npos);

    const auto values = parameterValuesIn (chunk.xml);
    // Compares the whole map, so an extra or missing PARAM element fails just as a wrong value
    // does.
    EXPECT_EQ (values, (std::map<std::string, double> { { "boost", 50.0 }, { "engaged", 1.0 }, { "input gain", 0.0 }, { "output gain", 0.0 } }));
}

TEST (VstState, AutomatedValuesSurviveARestoreIntoAFreshInstance)
{
    const auto saved = stateAfterAutomation();
    const auto savedChunk = findProcessorChunk (saved);
    ASSERT_TRUE (savedChunk.valid) << savedChunk.problem;

    auto fresh = KelvaroSdkHost::createInstance();
    ASSERT_NE (fresh, nullptr);
    // The fresh instance never processes a block. Its values can only come from the restored
    // state.
    ASSERT_TRUE (fresh->restoreState (saved));

    const auto restored = findProcessorChunk (fresh->saveState());
    ASSERT_TRUE (restored.valid) << restored.problem;
    const auto values = parameterValuesIn (restored.xml);

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.key);
        ASSERT_EQ (values.count (s.key), 1u) << restored.xml;
        EXPECT_NEAR (values.at (s.key), s.plain, 1.0e-4);
        // Checks that the controller also follows the restored values, not just the processor's
        // chunk.
        EXPECT_NEAR (fresh->controller().getParamNormalized (vst3ParameterIdFor (s.id)), s.normalised, 1.0e-6);
    }
}

TEST (VstState, ARestoreThatIsNotOursChangesNothing)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    const auto before = findProcessorChunk (instance->saveState());
    ASSERT_TRUE (before.valid);

    // The first two magic letters are swapped. The explicit length of 28 keeps the embedded zero
    // bytes, which would otherwise end the string at the first one.
    instance->restoreState (std::string ("CV2!\x10\0\0\0<Dunmere boost=\"1\"/>", 28));

    const auto after = findProcessorChunk (instance->saveState());
    ASSERT_TRUE (after.valid);
    // Compares the XML text as a whole, so any attribute the foreign state changed shows up here.
    EXPECT_EQ (after.xml, before.xml);
}
