// What one sample of processing costs, for the work budget of nam/Limits.h (kMaxWork). The unit is one
// multiply-add of the WaveNet's vector kernels; the other operations count as the number of those they
// take as long as, measured on the machines the kit runs on (tools/kit-bench, kelvaro-kit-limits).
// The estimates err on the slow side: a budget that is too generous lets a file run for minutes.
#pragma once

namespace nam
{
namespace detail
{
// A multiply-add in a scalar reduction (LSTM, ConvNet and Linear sum one product after the other).
constexpr double kScalarMultiplyAddWork = 7.0;
// One value through tanh, the sigmoid or SiLU (an exponential each).
constexpr double kTranscendentalWork = 80.0;
// One value through any other activation.
constexpr double kCheapActivationWork = 4.0;
// One layer (WaveNet) or block (ConvNet) for one sample, beyond its arithmetic: loops, history
// bookkeeping and calls, which dominate in narrow layers.
constexpr double kLayerStepWork = 100.0;
} // namespace detail
} // namespace nam
