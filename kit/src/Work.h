// What one sample of processing costs, for the work budget of nam/Limits.h (kMaxWork). The unit is one
// multiply-add of the WaveNet's vector kernels; the other operations count as the number of those they
// take as long as, measured on the machines the kit runs on (tools/kit-bench, kelvaro-kit-limits, whose
// rows run every kernel path at its heaviest accepted size, in calls of 512 frames and of one frame).
// A host may call with one frame at a time, so each path is priced at the dearer of the two.
// The estimates err on the slow side: a budget that is too generous lets a file run for minutes.
#pragma once

namespace nam
{
namespace detail
{
// A multiply-add in a scalar reduction (LSTM, ConvNet and Linear sum one product after the other).
constexpr double kScalarMultiplyAddWork = 7.0;
// One value through tanh, the sigmoid or SiLU (an exponential each).
constexpr double kTranscendentalWork = 100.0;
// One value through Fasttanh (a division and a dozen multiply-adds, vectorised).
constexpr double kFasttanhWork = 16.0;
// One value through any other activation.
constexpr double kCheapActivationWork = 4.0;
// One layer or layer array's head (WaveNet) for one call, beyond its arithmetic: loops, history
// bookkeeping and kernel calls. Calls of one frame pay it once a sample (about 40 ns a layer where calls
// of 512 frames pay next to nothing).
constexpr double kLayerStepWork = 400.0;
// The same for a ConvNet block, whose loops are plain scalar code: about 9 ns in calls of one frame.
// It also covers the wait for the block's activations, which the next block needs before it can start:
// a one-channel block of tanh takes 35 ns, two channels 48 ns, where their sums and tanh are priced at
// 11 and 26 ns.
constexpr double kConvNetBlockStepWork = 250.0;
// One tap and input channel of a WaveNet layer's convolution, for one frame computed alone (calls of
// one frame): its multiply-adds depend on the one before, so a narrow layer takes at least this long
// per tap and channel whatever its width.
constexpr double kTapStepWork = 13.0;
// The same for a layer of at most two vectors of rows (bottleneck up to 4, or 2 gated), whose taps
// share four accumulators: each tap is mostly the loads of its input and weights.
constexpr double kNarrowTapWork = 30.0;
} // namespace detail
} // namespace nam
