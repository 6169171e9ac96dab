// fixtures/nam/variants: accepted or refused as the fixture README's table says.
#include <gtest/gtest.h>

#include <nam/ModelFactory.h>

#include "KitTestUtil.h"

using namespace kittest;

namespace
{
// Returns what a load's std::runtime_error says, or "<loaded>" when it throws none, so every test
// compares one string whether the file loads or not; any other exception type goes on to the test.
std::string refusal(const std::string& path)
{
  try
  {
    // The model is discarded: only whether and how the load throws matters here.
    nam::loadModelFile(path);
  }
  catch (const std::runtime_error& e)
  {
    return e.what();
  }
  // No expected message equals this marker, so a file that wrongly loads fails its row and shows
  // its expected message.
  return "<loaded>";
}

TEST(Variants, RefusedWithTheReferenceMessage)
{
  // Each row pairs a fixture under variants/ with the exact message its load must throw, compared
  // whole.
  const std::pair<const char*, std::string> table[] = {
    {"version_0.4.9.nam", "Model config is an unsupported version 0.4.9."},
    {"version_0.8.0.nam", "Model config is an unsupported version 0.8.0."},
    {"version_short.nam", "Model config is an unsupported version 0.7."},
    {"unknown_architecture.nam", "No config parser registered for architecture: Transformer"},
    {"unknown_activation.nam", "Unknown activation type: Swish"},
    {"one_weight_too_few.nam", "Weight mismatch: provided 130 weights, but the model expects more."},
    {"container_unsorted.nam", "ContainerModel: submodels must be sorted by ascending max_value"},
    {"container_last_below_one.nam", "ContainerModel: last submodel max_value must be >= 1.0"},
    {"container_empty.nam", "SlimmableContainer: 'submodels' must be a non-empty array"},
    {"container_rate_mismatch.nam", "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100)"},
  };
  for (const auto& row : table)
    EXPECT_EQ(refusal(fixture(std::string("variants/") + row.first)), row.second) << row.first;
}

TEST(Variants, PathMessages)
{
  // These messages embed the full path, so the expected strings are built from the same fixture()
  // call the load uses.
  const std::string mw = fixture("variants/missing_weights_key.nam");
  EXPECT_EQ(refusal(mw), "Invalid .nam file [" + mw + "]: missing required key \"weights\".");
  const std::string nj = fixture("variants/not_json.nam");
  const std::string msg = refusal(nj);
  // Only the prefix is fixed: rfind at 0 checks the message starts with it, and the size check
  // requires some parser detail after it.
  EXPECT_EQ(msg.rfind("Could not parse .nam file [" + nj + "]: ", 0), 0u) << msg;
  EXPECT_GT(msg.size(), ("Could not parse .nam file [" + nj + "]: ").size());
  const std::string none = fixture("variants/does_not_exist.nam");
  EXPECT_EQ(refusal(none), "Could not validate .nam file [" + none + "]: file does not exist.");
}

// The reference's count in this message is unreliable ("assigned 132 weights, but 132 were
// provided."); the kit states the count the model really takes.
TEST(Variants, OneWeightTooMany)
{
  EXPECT_EQ(refusal(fixture("variants/one_weight_too_many.nam")),
            "Weight mismatch: assigned 131 weights, but 132 were provided.");
}

TEST(Variants, PartiallySupportedVersionWarns)
{
  ::testing::internal::CaptureStderr();
  // Capture starts before the load so the version warning lands in err; the load must still
  // succeed.
  auto m = nam::loadModelFile(fixture("variants/version_0.7.1.nam"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Model config is a partially-supported version 0.7.1. Continuing with partial support.\n"),
            std::string::npos);
  EXPECT_NE(m, nullptr);
}

TEST(Variants, VersionCheck)
{
  for (const char* ok : {"0.5.0", "0.5.4", "0.6.99", "0.7.0"})
    EXPECT_NO_THROW(nam::verifyConfigVersion(ok)) << ok;
  // Refused are a missing or extra part, an empty part, a prefix, non-digits, and versions below
  // 0.5.0 or from 0.8.0 on.
  for (const char* bad : {"0.7", "v0.7.0", "0.4.9", "1.0.0", "0.8.0", "0.10.0", "", "0.7.0.1", "0..7", "a.b.c"})
    EXPECT_THROW(nam::verifyConfigVersion(bad), std::runtime_error) << bad;
  ::testing::internal::CaptureStderr();
  // 0.7.3 must not throw, and its whole stderr output must be exactly the one warning line,
  // newline included.
  EXPECT_NO_THROW(nam::verifyConfigVersion("0.7.3"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Model config is a partially-supported version 0.7.3. Continuing with partial support.\n");
}
} // namespace
