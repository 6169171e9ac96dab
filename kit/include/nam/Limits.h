// Kelvaro model kit: the largest sizes a model file may ask for.
//
// A model file comes from wherever the user found it, so every number in it that decides how much
// memory is allocated or how long a loop runs is checked against one of these limits before anything
// is allocated (in 64-bit arithmetic), and a file beyond a limit is refused with a message that names
// the field and the limit. The values sit far above any real model (the largest public models have a
// few hundred thousand weights and receptive fields of a few thousand samples; ours have 12146 weights
// and 6346 samples) and far below what would exhaust a machine. Sizes that are each within their own
// limit can still multiply into too much, so two budgets bound the products: memory over everything
// one file asks for (kMaxModelBytes) and the work of a prewarm plus one second of audio (kMaxWork).
// Together they keep the promise: every file the kit accepts loads, resets (prewarm included) and runs
// one second of audio within about 10 s of one core and 1 GiB (the heaviest accepted file of each
// architecture is measured by kelvaro-kit-limits in tools/kit-bench). And every accepted model gives
// finite output for any host input within +-1, directly or behind the resampling container (the
// magnitudes at the end).
#pragma once

#include <cstdint>

namespace nam
{
namespace limits
{
// ---- The file as text
// Bytes read from one file. A model with kMaxWeights weights, written out at ~25 characters a weight,
// needs about 52 MB; real files are a few hundred kB to about 10 MB.
constexpr std::int64_t kMaxFileBytes = 64LL * 1024 * 1024;
// Nesting of JSON objects and arrays. Real files nest about 10 deep and a container adds 4 levels per
// nested model; deeper text is refused before it is parsed, so that nothing that walks or copies a
// JSON value recursively can be driven arbitrarily deep.
constexpr int kMaxJsonDepth = 128;
// Bytes in one JSON string (keys included). Names, versions, dates and notes are far shorter.
constexpr std::int64_t kMaxJsonStringBytes = 64 * 1024;
// JSON values in one file (numbers, strings, literals, objects, arrays). A parsed value costs 16 bytes
// (a string up to 80 more), so with the member limit below this keeps the parsed document below about
// 0.4 GB while leaving room for twice kMaxWeights.
constexpr std::int64_t kMaxJsonValues = 4 * 1024 * 1024;
// JSON objects and arrays in one file: each costs a separate allocation. Real files have a few hundred.
constexpr std::int64_t kMaxJsonContainers = 65536;
// Members of all the objects in one file together. A member costs a map node and its key, about 100
// bytes and several times the time of a number in an array: 4 M of them took 6.7 s and 0.5 GB to
// parse. Real files have a few hundred (a container of 64 submodels a few thousand).
constexpr std::int64_t kMaxJsonMembers = 262144;

// ---- The model
// Weights of one model (float32: 8 MB). 5 to 10 times the largest public models. For a model that uses
// every weight at every sample the work budget below binds first (at about 600 000 for a WaveNet).
constexpr std::int64_t kMaxWeights = 2 * 1024 * 1024;
// Channel counts: WaveNet channels, bottleneck, head and head1x1 widths, input_size; ConvNet channels;
// LSTM hidden size; group counts. Real models use 1 to 32; the buffers of one layer grow with it.
constexpr int kMaxChannels = 1024;
// Kernel sizes of the WaveNet layers and layer-array heads (real: 1 to 16).
constexpr int kMaxKernelSize = 4096;
// Layers of one layer array, ConvNet blocks, LSTM layers (real: 1 to 30). Each layer owns buffers
// even when it has few weights.
constexpr int kMaxLayers = 1024;
// Layer arrays of one WaveNet (real: 1 or 2).
constexpr int kMaxLayerArrays = 64;
// Samples of history a model looks back over: one WaveNet dilation, the sum over a WaveNet's layers of
// dilation x (kernel - 1), the sum of a ConvNet's dilations, a Linear model's impulse response (for
// which the work budget binds first, near 89000). Real receptive fields are a few thousand samples
// (ours: 6346).
constexpr std::int64_t kMaxReceptiveField = 262143;
// Zero samples a prewarm feeds (receptive field + 1 for the convolutional models, half the file's
// sample rate for an LSTM): 5.5 s at 48 kHz.
constexpr std::int64_t kMaxPrewarmSamples = kMaxReceptiveField + 1;
// A prewarm is fed in blocks of the size announced at reset and rounded up to whole blocks, as the
// reference does (only an LSTM's state depends on it: the convolutional models sit in the same state
// after any count from their receptive field on). Rounding that would add this many samples or more is
// skipped, so that a host's huge block cannot multiply the prewarm; 8192 covers every block the
// plug-in uses at 48 kHz.
constexpr std::int64_t kMaxPrewarmRounding = 8192;
// Submodels of one container (real: 2 or 3), and containers inside containers (real: none).
constexpr int kMaxSubmodels = 64;
constexpr int kMaxModelNesting = 8;

// ---- The budgets
// Bytes the models of one file may hold together once prepared: every model's weights as laid out for
// processing plus the buffers it allocates for its largest chunk (buffers stop growing at
// DSP::kMaxChunkFrames frames, whatever the block size). A container counts all of its submodels, nested
// ones included: switching submodels prepares each in turn and keeps the others, and building them all
// at load is what a 2 MB file of 64 submodels used to turn into 1.3 GB. Reserved while the file is
// built, before each allocation; a reset checks its buffers again. The parsed JSON document, alive
// while the models are built, takes at most about 0.4 GB at the text limits above (4 M empty strings)
// and is freed (its pages given back to the system) before any buffer exists; a reset for a larger
// block frees the old buffers before allocating the new ones. So a load and any resets and runs after
// it stay within 1 GiB. Our
// models need about 1 MB; the largest public ones a few MB.
constexpr std::int64_t kMaxModelBytes = 512LL * 1024 * 1024;
// Work of one model's longest prewarm (kMaxPrewarmRounding included) plus one second of audio at
// kWorkSecondSamples, in multiply-adds of the WaveNet's vector kernels (slower operations count as
// several, see kit/src/Work.h). The weights and the prewarm are bounded separately above, but a reset
// costs their product: 2 M weights over 262144 zeros ran for minutes. The heaviest files it accepts
// take at most about 4 s of one core for load, reset and the second (kelvaro-kit-limits). Our models
// need 1e9, the reference's standard WaveNet 2e9, a public model of 300 000 weights over a prewarm of
// 8000 samples 2e10 to 2.5e10.
constexpr double kMaxWork = 3.0e10;
constexpr std::int64_t kWorkSecondSamples = 48000;

// ---- Magnitudes
// Every weight, batchnorm statistic, initial state and activation parameter (slopes and bounds) lies
// within +-kMaxParameterMagnitude. Trained values are below about 100; a JSON number such as 1e39,
// beyond the float range, would otherwise turn into infinity without a word.
constexpr double kMaxParameterMagnitude = 1.0e6;
// The largest magnitude any value a WaveNet, ConvNet or LSTM stores may reach for any input a model can
// be handed (within +-kMaxModelInputMagnitude, below), as the worst case computed from the weights at
// load. A WaveNet or ConvNet carries each channel's range [lo, hi] through the model (kit/src/
// SignalRange.h): a sum takes each weight's sign into account, an activation maps the range as it maps
// values (a ReLU's output is never negative), a gate takes the extremes of the products. It is checked
// for every value the model stores in float, stage by stage (rechannel, convolution sums, input mixin,
// activations, gates and their products, layer1x1, residual, head1x1, head sum, heads, batch norms,
// LSTM gates, cells and states, the output), not only for the output: a tiny weight after an overflow
// would otherwise hide it from the bound while the model plays infinities. What is checked for a sum is
// the sum of its terms' magnitudes, which no partial sum in any order exceeds, so no sum can overflow
// float (3.4e38) on the way, whatever the depth; the factor 34 covers rounding, and each range is
// widened by the rounding its float sum allows. Within the parameter limits an LSTM stays far below it
// (its gates saturate and its cells stop growing at 2^25 in float), as does a Linear (its sum stays
// below receptive field x kMaxParameterMagnitude x kMaxModelInputMagnitude). The worst case grows with
// depth and width far faster than a trained model's signals do, but ranges grow about half as fast a
// layer as magnitudes: a trained 8-channel model's layout (23 LeakyReLU layers) with weights at a trained
// model's scale loads up to 40 channels (kelvaro-trained-scale), and plays with output peaks of 3 to 8.
constexpr double kMaxSignalMagnitude = 1.0e37;
// The largest magnitude the resampling container (dsp::ResamplingContainer) hands a model for a host
// input within +-1: its interpolation kernels have lobes of both signs, so a full-scale host signal
// whose signs follow a kernel's comes out larger than 1. That gain is the largest sum of absolute
// weights over the phases of the container's own host-to-model kernel table; kelvaro-container-gain
// (tools/kit-bench) computes it with the model at 48 kHz over every whole host rate from 1 Hz to 768 kHz:
// 2.31911 at most, at 35533 Hz; below 1.92 above 96 kHz and below 1.76 above 192 kHz. Rounded up to
// three figures. The signal bound above is computed for a model
// input within +-kMaxModelInputMagnitude, so that a model plays finite directly and behind the container
// alike.
constexpr double kMaxModelInputMagnitude = 2.32;
} // namespace limits
} // namespace nam
