// The range the signal bound gives an activation's output, against the activation the model really runs
// (its float evaluation, value by value) over the whole input range: every output must lie within it
// (or the bound could let a model overflow), and it must not reach far past the outputs (or the bound
// refuses models it need not). The table holds each activation form with the parameters that make it
// turn or fold: negative slopes, bounds in either order, the minima of SiLU and Hardswish.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../../kit/src/Internal.h"

namespace
{
using nam::detail::Activation;
using nam::detail::SignalRange;
using json = nlohmann::json;

struct Form
{
  const char* name;
  json config;
  bool tight = true; // Fasttanh's range is a plain envelope: sound, not tight
};

std::vector<Form> forms()
{
  auto typed = [](const char* type, json params) {
    params["type"] = type;
    return params;
  };
  return {
    {"Tanh", "Tanh"},
    {"Hardtanh", "Hardtanh"},
    {"Fasttanh", "Fasttanh", false},
    {"ReLU", "ReLU"},
    {"LeakyReLU", typed("LeakyReLU", {{"negative_slope", 0.01}})},
    {"LeakyReLU, negative slope", typed("LeakyReLU", {{"negative_slope", -0.5}})},
    {"PReLU, steep", typed("PReLU", {{"negative_slope", 3.0}})},
    {"PReLU list, one slope negative", typed("PReLU", {{"negative_slopes", {0.25, -2.0}}})},
    {"Sigmoid", "Sigmoid"},
    {"SiLU", "SiLU"},
    {"Hardswish", "Hardswish"},
    {"LeakyHardtanh", "LeakyHardtanh"},
    {"LeakyHardtanh, bounds swapped, slopes of both signs",
     typed("LeakyHardtanh", {{"min_val", 0.5}, {"max_val", -0.5}, {"min_slope", -2.0}, {"max_slope", 3.0}})},
    {"Softsign", "Softsign"},
  };
}

// Input ranges around zero, one-sided, narrow and wide, and holding the turning points.
std::vector<SignalRange> inputRanges()
{
  std::vector<SignalRange> r{{-1.0, 1.0}, {-5.0, 0.1}, {-4.0, 0.5}, {0.2, 0.7}, {-0.7, -0.2}, {-1.3, -1.25},
                             {-60.0, 40.0}, {-1.0e4, 3.0}, {2.0, 1.0e5}, {-0.6, 0.6}, {-2.0, -0.4}};
  std::mt19937 g(5);
  std::uniform_real_distribution<double> exponent(-3.0, 3.0);
  std::uniform_int_distribution<int> sign(0, 1);
  for (int i = 0; i < 40; ++i)
  {
    const double a = (sign(g) ? 1.0 : -1.0) * std::pow(10.0, exponent(g));
    const double b = (sign(g) ? 1.0 : -1.0) * std::pow(10.0, exponent(g));
    r.push_back({std::min(a, b), std::max(a, b)});
  }
  return r;
}

TEST(ActivationRanges, HoldEveryOutputAndLittleMore)
{
  constexpr int kSamples = 20001;
  for (const Form& form : forms())
  {
    Activation a = nam::detail::parseActivation(form.config);
    nam::detail::resolveSlopesPerChannel(a, 2);
    for (int channel : {0, 1})
      for (const SignalRange& in : inputRanges())
      {
        const SignalRange out = nam::detail::activationRange(a, in, channel);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        // the whole range, and densely where every activation turns or folds
        const SignalRange grids[] = {in, {std::max(in.lo, -8.0), std::min(in.hi, 8.0)}};
        for (const SignalRange& grid : grids)
          for (int i = 0; grid.lo <= grid.hi && i < kSamples; ++i)
          {
            const float x = (float)(grid.lo + (grid.hi - grid.lo) * (double)i / (kSamples - 1));
            if (x < in.lo || x > in.hi)
              continue; // rounded out of the range
            const double y = nam::detail::activationScalar(a, x, channel);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
          }
        const std::string where = std::string(form.name) + " on channel " + std::to_string(channel) + " over ["
                                  + std::to_string(in.lo) + ", " + std::to_string(in.hi) + "]";
        EXPECT_LE(out.lo, lo) << where << ": an output below the range";
        EXPECT_GE(out.hi, hi) << where << ": an output above the range";
        if (form.tight)
        {
          // the sampling steps past a turning point by at most a step's worth of the slope
          const double slack = 1e-3 * std::max(1.0, std::max(std::fabs(lo), std::fabs(hi)));
          EXPECT_GE(out.lo, lo - slack) << where << ": the range reaches far below the outputs";
          EXPECT_LE(out.hi, hi + slack) << where << ": the range reaches far above the outputs";
        }
      }
  }
}
} // namespace
