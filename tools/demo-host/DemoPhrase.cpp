#include "DemoPhrase.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct Pluck
{
    double startSeconds;
    int midiNote;
    float velocity = 1.0f;
};

// Open-position E minor picked string by string, then an E minor and an A minor
// strum, played softer so the chords do not tower over the single notes.
const Pluck phrase[] {
    { 0.00, 40 }, { 0.30, 47 }, { 0.60, 52 }, { 0.90, 55 }, { 1.20, 59 }, { 1.50, 64 },
    { 2.20, 40, 0.4f }, { 2.22, 47, 0.4f }, { 2.24, 52, 0.4f }, { 2.26, 55, 0.4f }, { 2.28, 59, 0.4f }, { 2.30, 64, 0.4f },
    { 3.40, 45, 0.4f }, { 3.42, 52, 0.4f }, { 3.44, 57, 0.4f }, { 3.46, 60, 0.4f }, { 3.48, 64, 0.4f },
};

constexpr double phraseSeconds = 5.0;

/** Karplus-Strong string: a noise burst circulating in a delay line one period
    long, softened by a two-point average and a slight loss on every pass. */
void addPluck (std::vector<float>& out, double sampleRate, const Pluck& pluck, std::uint32_t& seed)
{
    const auto frequency = 440.0 * std::pow (2.0, (pluck.midiNote - 69) / 12.0);
    const auto period = std::max (2, static_cast<int> (std::lround (sampleRate / frequency)));
    std::vector<float> line (static_cast<size_t> (period));

    for (auto& s : line)
    {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float> (seed >> 8) / static_cast<float> (1u << 24) * 2.0f - 1.0f;
    }

    // A darker attack, as from a pick played near the neck, with the burst's
    // offset removed so the string rings around zero.
    for (int pass = 0; pass < 6; ++pass)
        for (size_t i = 1; i < line.size(); ++i)
            line[i] = 0.5f * (line[i] + line[i - 1]);

    float mean = 0.0f;

    for (auto s : line)
        mean += s / static_cast<float> (line.size());

    for (auto& s : line)
        s = (s - mean) * pluck.velocity;

    const auto start = static_cast<size_t> (pluck.startSeconds * sampleRate);
    const auto decay = static_cast<float> (std::pow (0.001, 1.0 / (6.0 * frequency)));
    size_t position = 0;
    float previous = 0.0f;

    for (auto i = start; i < out.size(); ++i)
    {
        const auto current = line[position];
        out[i] += current;
        line[position] = decay * 0.5f * (current + previous);
        previous = current;
        position = (position + 1) % line.size();
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoPhrase (double sampleRate, int numChannels)
{
    std::vector<float> mono (static_cast<size_t> (phraseSeconds * sampleRate), 0.0f);
    std::uint32_t seed = 20240611u;

    for (const auto& pluck : phrase)
        addPluck (mono, sampleRate, pluck, seed);

    double sumSquares = 0.0;

    for (auto s : mono)
        sumSquares += static_cast<double> (s) * s;

    float peak = 0.0f;

    for (auto s : mono)
        peak = std::max (peak, std::abs (s));

    // -18 dBFS RMS, unless that would push the pick attacks past -1 dBFS.
    const auto rms = std::sqrt (sumSquares / static_cast<double> (mono.size()));
    const auto gain = static_cast<float> (std::min (juce::Decibels::decibelsToGain (-18.0) / std::max (rms, 1.0e-9),
                                                    juce::Decibels::decibelsToGain (-1.0) / std::max (static_cast<double> (peak), 1.0e-9)));

    juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (mono.size()));

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, mono[static_cast<size_t> (i)] * gain);

    return buffer;
}
