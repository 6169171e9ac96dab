#pragma once

#include "BoostModelEngine.h"
#include "EqAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

/** The nineteen embedded boost models, loaded once, driven through an engine of
    the test's own so that the model stage can be measured on its own. */
namespace BoostModelRig
{
    inline const std::vector<std::shared_ptr<nam::DSP>>& models()
    {
        // The processor owns the list; keeping one alive keeps every model alive.
        static EqAudioProcessor owner;
        return owner.getModels();
    }

    /** The test tone the crossfade faults were measured with: 110 Hz and 220 Hz at 0.12 each. */
    inline std::vector<double> twoTones (double sampleRate, int numSamples)
    {
        std::vector<double> signal ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = (double) i / sampleRate;
            signal[(size_t) i] = 0.12 * std::sin (2.0 * M_PI * 110.0 * t) + 0.12 * std::sin (2.0 * M_PI * 220.0 * t);
        }
        return signal;
    }

    /** Runs the signal through the engine in blocks that follow the pattern, repeating it. */
    inline std::vector<double> render (BoostModelEngine& engine, const std::vector<double>& input,
                                       const std::vector<int>& blockPattern)
    {
        std::vector<double> output (input.size(), 0.0);
        size_t start = 0;
        for (size_t k = 0; start < input.size(); ++k)
        {
            const int n = (int) std::min ((size_t) blockPattern[k % blockPattern.size()], input.size() - start);
            engine.process (input.data() + start, output.data() + start, n);
            start += (size_t) n;
        }
        return output;
    }

    /** FNV-1a over the bytes of every sample: equal only for bit-identical output. */
    inline std::uint64_t fingerprint (const std::vector<double>& samples)
    {
        std::uint64_t hash = 1469598103934665603ull;
        for (double s : samples)
        {
            unsigned char bytes[sizeof (double)];
            std::memcpy (bytes, &s, sizeof (double));
            for (auto b : bytes)
                hash = (hash ^ b) * 1099511628211ull;
        }
        return hash;
    }
}
