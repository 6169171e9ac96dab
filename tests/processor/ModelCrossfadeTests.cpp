#include "BoostModelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
    constexpr int block = 512;

    double largestStep (const std::vector<double>& signal, size_t from, size_t to)
    {
        double largest = 0.0;
        for (size_t i = std::max<size_t> (from, 1); i < std::min (to, signal.size()); ++i)
            largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));
        return largest;
    }

    struct Move
    {
        float from, to;
        float thenTo = -1.0f; // a second request halfway through the crossfade, when not negative
    };

    /** Renders the two tones while the boost moves as asked; requests land at block starts. */
    struct Render
    {
        std::vector<double> output;
        size_t crossfadeStart = 0, crossfadeEnd = 0;
    };

    Render renderMove (double rate, const Move& move)
    {
        BoostModelEngine engine;
        engine.setModels (BoostModelRig::models(), 48000.0);
        engine.selectModel (move.from);
        engine.prepare (rate, block, 8192);

        const auto length = (size_t) engine.getCrossfadeLength();
        const size_t settle = (size_t) (0.5 * rate) / block * block;
        const size_t secondRequest = settle + length / 2 / block * block;
        const auto input = BoostModelRig::twoTones (rate, (int) (settle + 3 * length));

        Render r;
        r.output.assign (input.size(), 0.0);
        r.crossfadeStart = settle;
        r.crossfadeEnd = (move.thenTo < 0.0f ? settle : secondRequest) + length;

        for (size_t start = 0; start < input.size(); start += block)
        {
            if (start == settle)
                engine.requestModel (move.to);
            if (move.thenTo >= 0.0f && start == secondRequest)
                engine.requestModel (move.thenTo);

            const int n = (int) std::min<size_t> (block, input.size() - start);
            engine.process (input.data() + start, r.output.data() + start, n);
        }
        return r;
    }

    /** The model of one boost setting on its own, on the same input, over the same samples. */
    double ownLargestStep (double rate, float boost, const Render& reference)
    {
        const Render alone = renderMove (rate, { boost, boost });
        return largestStep (alone.output, reference.crossfadeStart, reference.crossfadeEnd);
    }
}

// While one model fades into another, the sum of the two may not jump further from
// one sample to the next than the models themselves do: a container keeps the
// history of the model that runs in it, and the crossfade's low-pass starts from the
// signal it filters.
TEST (ModelCrossfade, StaysAsSmoothAsTheModelsItBlends)
{
    const Move moves[] = {
        { 0.1f, 0.9f },
        { 0.9f, 0.1f },
        { 0.1f, 0.9f, 0.5f },
    };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        for (const auto& move : moves)
        {
            const auto blend = renderMove (rate, move);
            double ownSteps = std::max (ownLargestStep (rate, move.from, blend), ownLargestStep (rate, move.to, blend));
            if (move.thenTo >= 0.0f)
                ownSteps = std::max (ownSteps, ownLargestStep (rate, move.thenTo, blend));

            const double step = largestStep (blend.output, blend.crossfadeStart, blend.crossfadeEnd);
            std::cout << rate << " Hz, " << std::lround (move.from * 100) << " -> " << std::lround (move.to * 100)
                      << (move.thenTo >= 0.0f ? " -> " + std::to_string (std::lround (move.thenTo * 100)) : std::string())
                      << ": largest step " << step << " (" << step / ownSteps << " x the models' own)\n";
            EXPECT_LE (step, 2.0 * ownSteps)
                << rate << " Hz, boost " << std::lround (move.from * 100) << " -> " << std::lround (move.to * 100)
                << (move.thenTo >= 0.0f ? " -> " + std::to_string (std::lround (move.thenTo * 100)) : std::string())
                << ": largest step " << step << ", the models' own " << ownSteps;
        }
    }
}
