/*
 * Tests for reading model files into nam::ModelData records. Top-level keys are matched by their
 * exact spelling, weights keep only some numeric entries, and absent keys leave defaults: an empty
 * version and a sample rate of -1. Text that is no JSON object gives no record, while a config
 * that is no object makes the JSON reader throw. One test reads an embedded model file by name and
 * checks its nested shape; another builds two processors on two threads at once and checks that
 * both load every model slot.
 */
#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"
#include "ModelFileReader.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Passes the text's pointer and length straight to readRecord; the length is cast to int.
    std::optional<nam::ModelData> read (const std::string& text)
    {
        return ModelFileReader::readRecord (text.data(), (int) text.size());
    }
}

TEST (ModelFileReader, ReadsTheTopLevelKeys)
{
    // The weights show which entries survive: the integer 1 and the string "x" are dropped, and
    // 0.5, 2.0 and 1e-1 become the three expected floats. "notes" is no known key and leaves no
    // trace. metadata stays null because it is absent, and an integer sample_rate is read as
    // 44100.0.
    const auto record = read (R"({"version": "0.5.4", "architecture": "Linear", "notes": "ignored",
                                  "config": {"receptive_field": 2, "bias": true},
                                  "weights": [1, 0.5, "x", 2.0, 1e-1], "sample_rate": 44100})");
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->version, "0.5.4");
    EXPECT_EQ (record->architecture, "Linear");
    EXPECT_EQ (record->config["receptive_field"], 2);
    EXPECT_EQ (record->config["bias"], true);
    EXPECT_TRUE (record->metadata.is_null());
    EXPECT_EQ (record->weights, (std::vector<float> { 0.5f, 2.0f, 0.1f }));
    EXPECT_EQ (record->expected_sample_rate, 44100.0);
}

TEST (ModelFileReader, MissingOrOddValuesShapeTheRecord)
{
    struct Case
    {
        const char* text;
        size_t weights;
        double sampleRate;
        const char* version;
    };
    // A weights value that is an object or a bare number gives no weights, just like an empty
    // array. Keys are case-sensitive, so "Version" and "SAMPLE_RATE" are ignored and the defaults
    // stay. A numeric version becomes its text, "7".
    const Case cases[] = {
        { R"({"weights": {"a": 0.5}})", 0, -1.0, "" },
        { R"({"weights": []})", 0, -1.0, "" },
        { R"({"weights": 0.5, "sample_rate": 48000.0})", 0, 48000.0, "" },
        { R"({"Version": "0.7.0", "SAMPLE_RATE": 48000})", 0, -1.0, "" },
        { R"({"version": 7})", 0, -1.0, "7" },
    };

    for (const auto& c : cases)
    {
        const auto record = read (c.text);
        ASSERT_TRUE (record.has_value()) << c.text;
        EXPECT_EQ (record->weights.size(), c.weights) << c.text;
        EXPECT_EQ (record->expected_sample_rate, c.sampleRate) << c.text;
        EXPECT_EQ (record->version, c.version) << c.text;
    }
}

TEST (ModelFileReader, KeyOrderDoesNotMatter)
{
    // config and metadata are compared as JSON values, so the order in which the keys appear in
    // the file cannot matter.
    const auto before = read (R"({"metadata": {"gain": 2}, "config": {"x": [1.5, 2]}, "weights": [0.25]})");
    const auto after = read (R"({"weights": [0.25], "config": {"x": [1.5, 2]}, "metadata": {"gain": 2}})");
    ASSERT_TRUE (before && after);
    EXPECT_EQ (before->config, after->config);
    EXPECT_EQ (before->metadata, after->metadata);
    EXPECT_EQ (before->weights, after->weights);
}

TEST (ModelFileReader, TextThatIsNoJsonObjectGivesNoRecord)
{
    // Arrays, strings, numbers, text that is no JSON and empty text each end as an empty optional,
    // not as an exception.
    for (const std::string text : { "[1, 2, 3]", "not json at all", "\"text\"", "42", "" })
        EXPECT_FALSE (read (text).has_value()) << text;
}

TEST (ModelFileReader, ConfigThatIsNoObjectIsRefusedByTheJsonReader)
{
    // Unlike the cases above, this one throws rather than returning no record.
    EXPECT_ANY_THROW (read (R"({"version": "0.5.4", "config": [1, 2]})"));
}

TEST (ModelFileReader, EmbeddedFilesHaveTheExpectedShape)
{
    int size = 0;
    // findEmbeddedResource writes the resource's byte count into size, which readRecord then takes
    // as the length.
    const char* data = findEmbeddedResource ("BOOSTGAIN10_0_wav_nam", size);
    ASSERT_NE (data, nullptr);

    const auto record = ModelFileReader::readRecord (data, size);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->version, "0.7.0");
    EXPECT_EQ (record->architecture, "SlimmableContainer");
    EXPECT_EQ (record->expected_sample_rate, 48000.0);
    // The top level has no weights of its own; they sit in each submodel's config, with 1871 and
    // 12146 entries.
    EXPECT_TRUE (record->weights.empty());
    ASSERT_EQ (record->config["submodels"].size(), 2u);
    EXPECT_EQ (record->config["submodels"][0]["model"]["weights"].size(), 1871u);
    EXPECT_EQ (record->config["submodels"][1]["model"]["weights"].size(), 12146u);
    EXPECT_TRUE (record->metadata.contains ("gain"));
}

TEST (ModelSetLoading, ProcessorsBuiltAtOnceOnTwoThreadsBothLoadEveryModel)
{
    std::unique_ptr<EqAudioProcessor> first, second;
    // Both constructors run at the same time, so any model loading they share is exercised from
    // two threads.
    std::thread a ([&] { first = std::make_unique<EqAudioProcessor>(); });
    std::thread b ([&] { second = std::make_unique<EqAudioProcessor>(); });
    a.join();
    b.join();

    for (auto* processor : { first.get(), second.get() })
        for (const auto& model : processor->getModels())
            EXPECT_NE (model, nullptr);
    // Different pointers at index 0 show that the two processors do not share their first model
    // object.
    EXPECT_NE (first->getModels()[0], second->getModels()[0]);
}
