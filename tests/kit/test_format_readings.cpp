// Keys the format reads in a way that is easy to get wrong: PReLU slope lists of any length and
// secondary_activation next to the classic "gated" flag. Each file is compared with a plainly written
// equivalent, so that what the reading means is checked beyond the reference fixtures' one example.
#include <gtest/gtest.h>

#include <functional>

#include <nam/ModelFactory.h>

#include "KitTestUtil.h"

using json = nlohmann::json;
using namespace kittest;

namespace
{
json fixtureModel(const std::string& name) { return json::parse(std::ifstream(fixture("models/" + name))); }

// The model's output for the reference input, or the refusal's message in `refusal`.
std::vector<double> play(const json& file, std::string* refusal = nullptr)
{
  try
  {
    auto m = nam::createDSP(nam::modelDataFromJson(file, "test"));
    m->Reset(48000.0, 512);
    return run(*m, readF64(fixture("input.f64")), {512});
  }
  catch (const std::runtime_error& e)
  {
    if (!refusal)
      throw;
    *refusal = e.what();
    return {};
  }
}

json prelu(std::vector<double> slopes) { return {{"type", "PReLU"}, {"negative_slopes", std::move(slopes)}}; }

// Channel c of a PReLU uses slope c modulo the list's length: a list shorter than the channels repeats,
// a longer one has entries that no channel uses; "negative_slope" wins over a list beside it. Every
// model here has four channels. (The per-channel arithmetic itself is checked against a plain
// evaluator in the model tests.)
TEST(FormatReadings, PReLUSlopeListsOfAnyLengthRepeatOverTheChannels)
{
  const struct
  {
    const char* name;
    json activation, equivalent;
  } lists[] = {
    {"one slope", prelu({0.25}), {{"type", "PReLU"}, {"negative_slope", 0.25}}},
    {"two slopes", prelu({0.25, 0.1}), prelu({0.25, 0.1, 0.25, 0.1})},
    {"three slopes", prelu({0.25, 0.1, 0.3}), prelu({0.25, 0.1, 0.3, 0.25})},
    {"six slopes", prelu({0.25, 0.1, 0.3, 0.05, 0.9, 0.7}), prelu({0.25, 0.1, 0.3, 0.05})},
    // beside one slope for all, a list is not read, whatever it holds
    {"both keys", {{"type", "PReLU"}, {"negative_slope", 0.25}, {"negative_slopes", {0.1, 0.3}}}, prelu({0.25})},
    {"both keys, a list of strings", {{"type", "PReLU"}, {"negative_slope", 0.25}, {"negative_slopes", {"x"}}}, prelu({0.25})},
  };
  const struct
  {
    const char* name;
    std::function<json(const json& activation)> model;
  } models[] = {
    {"WaveNet",
     [](const json& a) {
       json m = fixtureModel("prelu_one_slope.nam");
       m["config"]["layers"][0]["activation"] = a;
       return m;
     }},
    {"gated WaveNet", // the activation then covers half of each frame
     [](const json& a) {
       json m = fixtureModel("gated_secondary_named.nam");
       m["config"]["layers"][0]["activation"] = a;
       return m;
     }},
    {"ConvNet",
     [](const json& a) {
       json m = fixtureModel("convnet_prelu_one_slope.nam");
       m["config"]["activation"] = a;
       return m;
     }},
  };
  for (const auto& model : models)
    for (const auto& list : lists)
    {
      std::string refusal;
      const auto y = play(model.model(list.activation), &refusal);
      ASSERT_EQ(refusal, "") << model.name << ", " << list.name;
      EXPECT_EQ(maxAbsDiff(y, play(model.model(list.equivalent))), 0.0) << model.name << ", " << list.name;
    }
}

// With "gated": true the gate is a Sigmoid and secondary_activation is not read, whatever it holds;
// with gating_mode the key names the gate.
TEST(FormatReadings, TheClassicGatedFlagDoesNotReadSecondaryActivation)
{
  const json base = fixtureModel("gated_secondary_named.nam");
  auto withSecondary = [&](const json& value) {
    json m = base;
    m["config"]["layers"][0]["secondary_activation"] = value;
    return m;
  };
  json without = base;
  without["config"]["layers"][0].erase("secondary_activation");
  const auto plain = play(without);

  const std::pair<const char*, json> values[] = {
    {"Tanh", "Tanh"},
    {"Sigmoid", "Sigmoid"},
    {"a list of nulls", json::array({nullptr, nullptr, nullptr, nullptr})},
    {"a list of the wrong length", json::array({nullptr})},
    {"an unknown name", "Bogus"},
    {"a number", 7},
  };
  for (const auto& [name, value] : values)
  {
    std::string refusal;
    const auto y = play(withSecondary(value), &refusal);
    ASSERT_EQ(refusal, "") << name;
    EXPECT_EQ(maxAbsDiff(y, plain), 0.0) << name;
  }

  json modes = withSecondary("Tanh");
  modes["config"]["layers"][0].erase("gated");
  modes["config"]["layers"][0]["gating_mode"] = "gated";
  EXPECT_GT(maxAbsDiff(play(modes), plain), 1e-3) << "gating_mode reads the gate's activation";
  modes["config"]["layers"][0]["secondary_activation"] = "Bogus";
  std::string refusal;
  play(modes, &refusal);
  EXPECT_EQ(refusal, "Layer array 0: secondary_activation: Unknown activation type: Bogus");
}
} // namespace
