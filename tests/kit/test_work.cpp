// The work estimate prices each kernel path by what it was measured to cost (kelvaro-kit-limits runs
// each at its heaviest accepted size, in calls of 512 frames and of one frame). A path priced below its
// cost lets an accepted file run far past the promised time; these check the prices themselves, by the
// price of one more layer of each shape.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../common/SyntheticModels.h"

using json = nlohmann::json;

namespace
{
double workPerSample(const json& file) { return nam::createDSP(nam::modelDataFromJson(file, "model"))->WorkPerSample(); }

// What one more layer of `shape` adds to a sample's price.
double layerPrice(synth::ArrayShape shape)
{
  shape.dilations = {1};
  const double one = workPerSample(synth::waveNetArrays({shape}));
  shape.dilations = {1, 1};
  return workPerSample(synth::waveNetArrays({shape})) - one;
}

synth::ArrayShape bottleneck64(const json& activation)
{
  synth::ArrayShape s{4, {1}, 1, activation};
  s.bottleneck = 64;
  return s;
}

TEST(WorkEstimate, FasttanhIsPricedBetweenTheCheapActivationsAndTanh)
{
  // measured per value: about 14 units for Fasttanh (a division), 4 for LeakyReLU, 100 for tanh
  const double leaky = layerPrice(bottleneck64("LeakyReLU"));
  const double fast = layerPrice(bottleneck64("Fasttanh"));
  const double tanh = layerPrice(bottleneck64("Tanh"));
  EXPECT_GT(fast - leaky, 64 * 8.0);
  EXPECT_LT(fast, tanh);
}

TEST(WorkEstimate, LayersArePricedAtTheirCostInCallsOfOneFrame)
{
  const struct
  {
    const char* name;
    synth::ArrayShape shape;
    double atLeast; // measured in calls of one frame, in multiply-adds of the vector kernels
  } rows[] = {
    // 40 ns of bookkeeping a call, where calls of 512 frames share it
    {"one channel, kernel 1", {1, {1}, 1, "LeakyReLU"}, 300.0},
    // one frame's 4096 taps one after the other: about 3 ns each
    {"one channel, kernel 4096", {1, {1}, 4096, "LeakyReLU"}, 4096 * 20.0},
    // 48 taps of 8 channels, each waiting for the one before (4 cycles), plus the bookkeeping
    {"8 channels, kernel 6", {8, {1}, 6, "LeakyReLU"}, 48 * 10.0 + 300.0},
  };
  for (const auto& row : rows)
    EXPECT_GE(layerPrice(row.shape), row.atLeast) << row.name;
}

// What one more block of `channels` channels adds to a ConvNet's price (the second block on reads as
// many channels as it writes).
double convNetBlockPrice(int channels, const std::string& activation)
{
  return workPerSample(synth::convNet(channels, {1, 1, 1}, activation)) - workPerSample(synth::convNet(channels, {1, 1}, activation));
}

TEST(WorkEstimate, ConvNetBlocksArePricedAtTheirCostInCallsOfOneFrame)
{
  const struct
  {
    int channels;
    const char* activation;
    double atLeast; // measured in calls of one frame, as above
  } rows[] = {
    // bookkeeping and the wait for the one activation the next block needs: 9 ns with ReLU, 35 with tanh
    {1, "ReLU", 90.0},
    {1, "Tanh", 350.0},
    // two and three tanh, partly overlapped: 48 and 56 ns
    {2, "Tanh", 480.0},
    {3, "Tanh", 560.0},
  };
  for (const auto& row : rows)
    EXPECT_GE(convNetBlockPrice(row.channels, row.activation), row.atLeast) << row.channels << " x " << row.activation;
}

// A container plays one submodel, and costs what that one costs: the estimate follows the choice.
TEST(WorkEstimate, AContainerCostsWhatItPlays)
{
  const json light = synth::linear(8), heavy = synth::convNet(16, {1, 2, 4});
  auto model = nam::createDSP(nam::modelDataFromJson(synth::container({light, heavy}), "container"));
  auto& container = dynamic_cast<nam::SlimmableContainer&>(*model);
  const double heavyWork = workPerSample(heavy);
  EXPECT_GT(heavyWork, workPerSample(light));
  EXPECT_EQ(container.WorkPerSample(), heavyWork) << "the last submodel plays by default";
  EXPECT_EQ(nam::EstimatedWork(container), nam::EstimatedWork(container.GetSubmodel(1)));
  container.setSize(0.0);
  EXPECT_EQ(container.WorkPerSample(), workPerSample(light));
}
} // namespace
