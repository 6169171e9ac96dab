// Kelvaro model kit: the largest sizes a model file may ask for.
//
// A model file comes from wherever the user found it, so every number in it that decides how much
// memory is allocated or how long a loop runs is checked against one of these limits before anything
// is allocated (in 64-bit arithmetic), and a file beyond a limit is refused with a message that names
// the field and the limit. The values sit far above any real model (the largest public models have a
// few hundred thousand weights and receptive fields of a few thousand samples; ours have 12146 weights
// and 6346 samples) and far below what would exhaust a machine: one loaded model stays within about
// 1 GB and a prewarm runs at most a few seconds of samples.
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
// and an object member about 100, so this keeps the parsed document below about 0.5 GB while leaving
// room for twice kMaxWeights.
constexpr std::int64_t kMaxJsonValues = 4 * 1024 * 1024;
// JSON objects and arrays in one file: each costs a separate allocation. Real files have a few hundred.
constexpr std::int64_t kMaxJsonContainers = 65536;

// ---- The model
// Weights of one model (float32: 8 MB). 5 to 10 times the largest public models.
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
// dilation x (kernel - 1), the sum of a ConvNet's dilations, a Linear model's impulse response. Real
// receptive fields are a few thousand samples (ours: 6346).
constexpr std::int64_t kMaxReceptiveField = 262143;
// Zero samples a prewarm feeds (receptive field + 1 for the convolutional models, half the file's
// sample rate for an LSTM): 5.5 s at 48 kHz.
constexpr std::int64_t kMaxPrewarmSamples = kMaxReceptiveField + 1;
// Submodels of one container (real: 2 or 3), and containers inside containers (real: none).
constexpr int kMaxSubmodels = 64;
constexpr int kMaxModelNesting = 8;
// Bytes one model may allocate for its weights as laid out for processing, and again for the buffers
// it sizes for one block size (histories, scratch, the float copies of a block). Both are computed and
// checked before they are allocated: the layout when the model is built, the buffers when it is built
// (for the smallest block) and at every reset. Our models need about 1 MB at 8192 frames.
constexpr std::int64_t kMaxModelBytes = 1024LL * 1024 * 1024;
} // namespace limits
} // namespace nam
