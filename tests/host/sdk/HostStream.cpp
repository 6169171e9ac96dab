/*
 * Generates repeatable test audio and drives a Vst3Instance block by block. record fills each
 * input block from a source function using absolute sample indices, applies the parameter changes
 * scheduled for that block at offset 0, processes it, and appends the input and output blocks to a
 * Recording. allFinite and describeDifference then inspect the buffers.
 */
#include "HostStream.h"

#include "ParameterChanges.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Steinberg;

float testSignal (int64 index, double sampleRate, int channel)
{
    // A 220 Hz sine at the given rate. The channel index is added to the phase in radians, so each
    // channel differs.
    const auto phase = 2.0 * M_PI * 220.0 * static_cast<double> (index) / sampleRate;
    // The noise depends only on index and channel, so two instances fed the same indices get
    // identical input. The product is cut to 32 bits by the cast.
    auto hash = static_cast<uint32> (index * 2654435761u + static_cast<uint32> (channel) * 40503u);
    // Folds the high bits into the low 16 bits that are used below.
    hash ^= hash >> 15;
    // Maps the low 16 bits onto -0.5..0.5. At 0.01 scale the noise adds at most ±0.005 to the
    // 0.125 sine.
    const auto noise = static_cast<double> (hash & 0xffff) / 65535.0 - 0.5;
    return static_cast<float> (0.125 * std::sin (phase + channel) + 0.01 * noise);
}

// start is the absolute index of the buffer's first sample, so successive blocks continue one
// signal.
void fillWithTestSignal (ChannelBuffers& buffers, int64 start, double sampleRate)
{
    for (size_t c = 0; c < buffers.size(); ++c)
        for (size_t i = 0; i < buffers[c].size(); ++i)
            buffers[c][i] = testSignal (start + static_cast<int64> (i), sampleRate, static_cast<int> (c));
}

ChannelBuffers silentChannels (std::size_t count, int32 length)
{
    return ChannelBuffers (count, std::vector<float> (static_cast<size_t> (length), 0.0f));
}

// Returns true for empty buffers, and stops at the first NaN or infinity.
bool allFinite (const ChannelBuffers& buffers)
{
    for (const auto& channel : buffers)
        for (auto s : channel)
            if (! std::isfinite (s))
                return false;

    return true;
}

// Returns an empty string when the buffers match exactly. On a shape mismatch it reports only the
// first one; otherwise it reports the first differing sample and the total count.
std::string describeDifference (const ChannelBuffers& actual, const ChannelBuffers& expected)
{
    if (actual.size() != expected.size())
        return std::to_string (actual.size()) + " channels instead of " + std::to_string (expected.size());

    std::string first;
    size_t count = 0;

    for (size_t c = 0; c < actual.size(); ++c)
    {
        if (actual[c].size() != expected[c].size())
            return "channel " + std::to_string (c) + " has " + std::to_string (actual[c].size()) + " samples instead of "
                 + std::to_string (expected[c].size());

        for (size_t i = 0; i < actual[c].size(); ++i)
        {
            // Equality is exact, so a NaN on either side counts as a difference.
            if (actual[c][i] == expected[c][i])
                continue;

            if (count++ == 0)
                first = "channel " + std::to_string (c) + ", sample " + std::to_string (i) + ": "
                      + std::to_string (actual[c][i]) + " instead of " + std::to_string (expected[c][i]);
        }
    }

    return count == 0 ? std::string() : first + " (" + std::to_string (count) + " samples differ)";
}

Recording record (Vst3Instance& instance, int numInputs, int numOutputs, int numBlocks, int32 blockSize,
                  const std::function<float (int64, int)>& source, const BlockChanges& changes)
{
    // One growing buffer per channel; after the loop each holds numBlocks * blockSize samples.
    Recording recording { ChannelBuffers (static_cast<size_t> (numInputs)), ChannelBuffers (static_cast<size_t> (numOutputs)) };
    // The block buffers are reused for every block.
    auto input = silentChannels (static_cast<size_t> (numInputs), blockSize);
    auto output = silentChannels (static_cast<size_t> (numOutputs), blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto start = static_cast<int64> (block) * blockSize;

        for (int c = 0; c < numInputs; ++c)
            for (int32 i = 0; i < blockSize; ++i)
                input[static_cast<size_t> (c)][static_cast<size_t> (i)] = source (start + i, c);

        // Blocks with no scheduled change pass a null change list.
        IPtr<ParameterChanges> blockChanges;

        if (const auto found = changes.find (block); found != changes.end())
        {
            blockChanges = owned (new ParameterChanges());

            // Every change is placed at sample offset 0 of its block.
            for (const auto& [id, value] : found->second)
                blockChanges->add (id, 0, value);
        }

        if (instance.process (input, output, blockSize, blockChanges.get()) != kResultOk)
            ADD_FAILURE() << "block " << block << " was refused";

        for (size_t c = 0; c < input.size(); ++c)
            recording.input[c].insert (recording.input[c].end(), input[c].begin(), input[c].end());

        for (size_t c = 0; c < output.size(); ++c)
            recording.output[c].insert (recording.output[c].end(), output[c].begin(), output[c].end());
    }

    return recording;
}
