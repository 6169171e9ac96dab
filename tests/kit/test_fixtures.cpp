// Every example model against the reference library's output (fixtures/nam/expected).
#include <gtest/gtest.h>

#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "KitTestUtil.h"

using namespace kittest;

namespace
{
// One reference comparison: the model file under models/, its expected output under expected/, and
// the largest max abs difference allowed.
struct Case
{
  const char* model;
  const char* expected;
  // 1e-5 for every case here except wavenet_a1_standard, which is allowed 1e-4.
  double tol;
};

class Fixture : public ::testing::TestWithParam<Case>
{
};

// Every case resets at 48 kHz with a 512-sample block, plays input.f64 with block pattern {512}
// and compares against the reference; the figure is printed so the actual difference is visible
// even when the test passes.
TEST_P(Fixture, MatchesReference512)
{
  const Case c = GetParam();
  auto m = nam::loadModelFile(fixture(std::string("models/") + c.model));
  m->Reset(48000.0, 512);
  const auto x = readF64(fixture("input.f64"));
  const auto y = run(*m, x, {512});
  const auto ref = readF64(fixture(std::string("expected/") + c.expected));
  const double d = maxAbsDiff(y, ref);
  std::cout << "[ figure ] " << c.model << " max abs difference " << d << std::endl;
  EXPECT_LE(d, c.tol);
}

// The name generator keeps the model file name up to its first dot, so "wavenet_a1_standard.nam"
// yields the test suffix wavenet_a1_standard; a name without a dot is kept whole, since find
// returns npos and substr then copies to the end. Each suffix must stay unique and made of
// letters, digits and underscores for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(Models, Fixture,
                         ::testing::Values(Case{"A2.nam", "A2.f64", 1e-5}, Case{"wavenet.nam", "wavenet.f64", 1e-5},
                                           Case{"lstm.nam", "lstm.f64", 1e-5},
                                           Case{"slimmable_container.nam", "slimmable_container.f64", 1e-5},
                                           Case{"wavenet_a1_standard.nam", "wavenet_a1_standard.f64", 1e-4},
                                           Case{"layer1x1_inactive.nam", "layer1x1_inactive.f64", 1e-5},
                                           Case{"prelu_one_slope.nam", "prelu_one_slope.f64", 1e-5},
                                           Case{"prelu_two_slopes.nam", "prelu_two_slopes.f64", 1e-5},
                                           Case{"convnet_prelu_one_slope.nam", "convnet_prelu_one_slope.f64", 1e-5},
                                           Case{"gated_secondary_named.nam", "gated_secondary_named.f64", 1e-5}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string s = i.param.model;
                           s = s.substr(0, s.find('.'));
                           return s;
                         });

TEST(FixtureA2, IrregularBlocks)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  // All sizes stay at or below the 512 given to Reset, and the mix of 1, 2, 3, 511 and 512 makes
  // block boundaries fall at many different offsets in the input.
  const std::vector<int> pattern{1, 7, 512, 300, 64, 511, 2, 256, 33, 500, 128, 3};
  m->Reset(48000.0, 512);
  const auto x = readF64(fixture("input.f64"));
  const auto y = run(*m, x, pattern);
  EXPECT_LE(maxAbsDiff(y, readF64(fixture("expected/A2.irregular-blocks.f64"))), 1e-5);
  // and the block pattern itself changes nothing
  auto m2 = nam::loadModelFile(fixture("models/A2.nam"));
  m2->Reset(48000.0, 512);
  // The tolerance here is exactly zero: how the input is cut into blocks must not change a single
  // bit of the output.
  EXPECT_EQ(maxAbsDiff(y, run(*m2, x, {512})), 0.0);
}

TEST(FixtureA2, LongBlocksKeepTheChunkSmallAndTheOutputUnchanged)
{
  // A host block far longer than the chunk: the model accepts it whole, works on it in
  // chunks (so its buffers do not grow with the block) and gives the same bits.
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  m->Reset(48000.0, 65536);
  // The host block is kept as the maximum buffer size while the working chunk stops at
  // kMaxChunkFrames.
  EXPECT_EQ(m->GetMaxBufferSize(), 65536);
  EXPECT_EQ(m->GetChunkFrames(), nam::DSP::kMaxChunkFrames);
  const auto x = readF64(fixture("input.f64"));
  const auto y = run(*m, x, {65536});

  auto m2 = nam::loadModelFile(fixture("models/A2.nam"));
  m2->Reset(48000.0, 64);
  // With a 64-sample block the chunk follows the block, yet the output still matches the 65536 run
  // bit for bit.
  EXPECT_EQ(m2->GetChunkFrames(), 64);
  EXPECT_EQ(maxAbsDiff(y, run(*m2, x, {64})), 0.0);
}

TEST(FixtureA2, FirstSubmodel)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  auto* c = dynamic_cast<nam::SlimmableContainer*>(m.get());
  ASSERT_NE(c, nullptr);
  // A fresh A2 plays submodel 1; setSize(0.25) selects submodel 0, and the setting is made before
  // Reset.
  EXPECT_EQ(c->GetActiveIndex(), 1); // plays the last submodel by default
  c->setSize(0.25);
  EXPECT_EQ(c->GetActiveIndex(), 0);
  m->Reset(48000.0, 512);
  const auto y = run(*m, readF64(fixture("input.f64")), {512});
  const double d = maxAbsDiff(y, readF64(fixture("expected/A2.first-submodel.f64")));
  std::cout << "[ figure ] A2.nam first submodel max abs difference " << d << std::endl;
  EXPECT_LE(d, 1e-5);
}

TEST(FixtureA2, PrewarmCountAndMetadata)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  // These prewarm counts are properties of each fixture file, so any change to a fixture or to how
  // prewarm is derived shows up here.
  EXPECT_EQ(m->PrewarmSamples(), 6347);
  EXPECT_DOUBLE_EQ(m->GetExpectedSampleRate(), 48000.0);
  EXPECT_TRUE(m->HasLoudness());
  EXPECT_NEAR(m->GetLoudness(), -26.383899688720703, 1e-12);
  EXPECT_TRUE(m->HasInputLevel());
  EXPECT_FALSE(m->HasOutputLevel());
  EXPECT_EQ(nam::loadModelFile(fixture("models/wavenet.nam"))->PrewarmSamples(), 23);
  EXPECT_EQ(nam::loadModelFile(fixture("models/wavenet_a1_standard.nam"))->PrewarmSamples(), 4093);
  EXPECT_EQ(nam::loadModelFile(fixture("models/lstm.nam"))->PrewarmSamples(), 24000);
  EXPECT_EQ(nam::loadModelFile(fixture("models/slimmable_container.nam"))->PrewarmSamples(), 4093);
  // -1.0 is what a model without a recorded sample rate reports, as no_sample_rate.nam also shows
  // below.
  EXPECT_DOUBLE_EQ(nam::loadModelFile(fixture("models/wavenet_a1_standard.nam"))->GetExpectedSampleRate(), -1.0);
}

// A second reset gives the same state as the first (the cached resting state of a WaveNet).
TEST(FixtureA2, SecondResetIsIdentical)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  const auto x = readF64(fixture("input.f64"));
  m->Reset(48000.0, 512);
  const auto y1 = run(*m, x, {512});
  m->Reset(48000.0, 512);
  const auto y2 = run(*m, x, {512});
  EXPECT_EQ(maxAbsDiff(y1, y2), 0.0);
  // Output depends on neither the sample rate nor the block size given to Reset, so y3 must equal
  // y1 exactly.
  m->Reset(44100.0, 300); // other rate and block: the rate changes nothing, the block nothing either
  const auto y3 = run(*m, x, {300});
  EXPECT_EQ(maxAbsDiff(y1, y3), 0.0);
}

// Calls longer than the reset's block are processed in pieces.
TEST(FixtureA2, LongCallsAreSplit)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  const auto x = readF64(fixture("input.f64"));
  m->Reset(48000.0, 64);
  // With a 64-sample block, calls of 5000 and 70000 samples are longer than the block and still
  // match the reference, within the same 1e-5.
  const auto y = run(*m, x, {5000, 3, 70000});
  EXPECT_LE(maxAbsDiff(y, readF64(fixture("expected/A2.f64"))), 1e-5);
}

// Only the first file of the variants that load: same output as wavenet.nam.
TEST(FixtureVariants, LoadingVariantsGiveWavenetOutput)
{
  const auto x = readF64(fixture("input.f64"));
  const auto ref = readF64(fixture("expected/wavenet.f64"));
  // Each of these files loads and must play like wavenet.nam within 1e-5.
  for (const char* v : {"version_0.7.1.nam", "no_sample_rate.nam", "head_scale_field_differs.nam"})
  {
    auto m = nam::loadModelFile(fixture(std::string("variants/") + v));
    m->Reset(48000.0, 512);
    EXPECT_LE(maxAbsDiff(run(*m, x, {512}), ref), 1e-5) << v;
  }
  EXPECT_DOUBLE_EQ(nam::loadModelFile(fixture("variants/no_sample_rate.nam"))->GetExpectedSampleRate(), -1.0);
}

// nam-run produces the same output and refuses bad files with the kit's message.
TEST(NamRun, MatchesAndRefuses)
{
  // One temporary output file serves both runs; each run overwrites it before it is read back.
  const std::string out = ::testing::TempDir() + "/nam_run_a2.f64";
  const std::string cmd = std::string(NAM_RUN_PATH) + " " + fixture("models/A2.nam") + " " + fixture("input.f64") + " "
                          + out + " --pattern 1,7,512,300,64,511,2,256,33,500,128,3 --rate 48000";
  // std::system returns 0 only when nam-run exits successfully, so a failed run stops the test
  // before a stale file is compared.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_LE(maxAbsDiff(readF64(out), readF64(fixture("expected/A2.irregular-blocks.f64"))), 1e-5);
  const std::string cmd2 = std::string(NAM_RUN_PATH) + " " + fixture("models/A2.nam") + " " + fixture("input.f64") + " "
                           + out + " --block 512 --submodel-value 0.25";
  ASSERT_EQ(std::system(cmd2.c_str()), 0);
  EXPECT_LE(maxAbsDiff(readF64(out), readF64(fixture("expected/A2.first-submodel.f64"))), 1e-5);

  const std::string err = ::testing::TempDir() + "/nam_run_err.txt";
  // The shell's "2>" sends nam-run's error output to a file, and only its first line is compared
  // with the kit's message.
  const std::string bad = std::string(NAM_RUN_PATH) + " " + fixture("variants/unknown_activation.nam") + " "
                          + fixture("input.f64") + " " + out + " 2> " + err;
  const int rc = std::system(bad.c_str());
  EXPECT_NE(rc, 0);
  std::ifstream f(err);
  std::string line;
  std::getline(f, line);
  EXPECT_EQ(line, "Unknown activation type: Swish");
}
} // namespace
