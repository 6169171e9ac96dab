#pragma once

#include "Vst3Instance.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

/** A 220 Hz tone at about -18 dBFS with a little deterministic noise on top, so
    that a delayed copy can be told apart from the original at every sample. */
float testSignal (Steinberg::int64 index, double sampleRate, int channel);

/** Fills every channel with the test signal from sample `start` on. */
void fillWithTestSignal (ChannelBuffers& buffers, Steinberg::int64 start, double sampleRate);

/** `count` channels of `length` zeros. */
ChannelBuffers silentChannels (std::size_t count, Steinberg::int32 length);

bool allFinite (const ChannelBuffers& buffers);

/** Empty when both hold the same samples; otherwise where they first differ and how often. */
std::string describeDifference (const ChannelBuffers& actual, const ChannelBuffers& expected);

/** Normalised parameter values a host sends at the start of some blocks, by block index. */
using BlockChanges = std::map<int, std::vector<std::pair<Steinberg::Vst::ParamID, double>>>;

/** Everything that went in and came out of a run, one vector per channel. */
struct Recording
{
    ChannelBuffers input, output;
};

/** Runs `numBlocks` blocks through a processing instance, each channel's input
    given by `source` (sample index, channel), with `changes` sent at the start of
    their blocks, and records the whole stream. */
Recording record (Vst3Instance& instance, int numInputs, int numOutputs, int numBlocks, Steinberg::int32 blockSize,
                  const std::function<float (Steinberg::int64, int)>& source, const BlockChanges& changes = {});
