#include "BoostModelRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // The WaveNet kernels take an AVX2 + FMA path when the CPU has it, which rounds
    // differently from the baseline path; each path has its own recorded output.
    bool kernelsUseAvx2()
    {
        if (const char* baseline = std::getenv ("KELVARO_KIT_BASELINE"); baseline != nullptr && *baseline != 0 && *baseline != '0')
            return false;
       #if defined(__x86_64__)
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }
}

// Output of the model stage at the common host rates, fingerprinted from the engine whose
// model buffers were first checked against one that sized them for the whole host block
// (bit-identical). Bounding those buffers must not change a single bit, whatever the blocks.
// The figures belong to the shipped GAIN5.5 model: a retrained file is recorded again with
// an unchanged engine (a failing run prints the new values).
TEST (ModelStageReference, SteadyOutputIsBitIdenticalToTheRecordedRender)
{
    // Every block pattern gives the same bits at a given rate: the kit cuts calls into
    // pieces without changing what each sample computes.
    const std::vector<std::vector<int>> patterns {
        { 64 }, { 8192 }, { 1, 7, 512, 300, 64, 511, 2, 256, 33, 500, 128, 3, 8192, 4000 },
    };
    const std::vector<int> preparedFor { 64, 8192, 8192 };

    struct Case
    {
        double rate;
        std::uint64_t avx2, baseline;
    };
    const Case cases[] = {
        { 44100.0, 13244500752795586607ull, 1277823349765629932ull },
        { 48000.0, 18226544919511096864ull, 757995136573828867ull },
        { 96000.0, 1541204992523995136ull, 5842205771870435039ull },
    };

    const bool avx2 = kernelsUseAvx2();

    for (const auto& c : cases)
    {
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            BoostModelEngine engine;
            engine.setModels (BoostModelRig::models(), 48000.0);
            engine.selectModel (0.5f);
            engine.prepare (c.rate, preparedFor[p], std::max (preparedFor[p], 8192));

            const auto output = BoostModelRig::render (engine, BoostModelRig::twoTones (c.rate, 20000), patterns[p]);
            EXPECT_EQ (BoostModelRig::fingerprint (output), avx2 ? c.avx2 : c.baseline)
                << c.rate << " Hz, prepared for " << preparedFor[p] << ", block pattern " << p
                << (avx2 ? " (AVX2 kernels)" : " (baseline kernels)");
        }
    }
}
