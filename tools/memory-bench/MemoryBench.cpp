// Prints one plug-in instance's peak resident memory and the time its preparation takes,
// for a table of host rates and block sizes. Each point runs in a fresh copy of this
// program, so that one point's peak cannot hide another's.
//
//   kelvaro-memory-bench                  the whole table
//   kelvaro-memory-bench RATE BLOCK       one point (what the table runs per row)

#include "EqAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    double peakResidentMegabytes()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
    }

    template <typename Function>
    double millisecondsOf (Function&& function)
    {
        const auto start = std::chrono::steady_clock::now();
        function();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    int measureOnePoint (double rate, int block)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const double beforeInstance = peakResidentMegabytes();

        EqAudioProcessor processor;
        const double afterConstruction = peakResidentMegabytes();

        const double firstPrepare = millisecondsOf ([&] { processor.prepareToPlay (rate, block); });
        const double secondPrepare = millisecondsOf ([&] { processor.prepareToPlay (rate, block); });

        // One block of a tone, so that every buffer the block touches counts as well.
        juce::AudioBuffer<float> buffer (2, std::max (block, 1));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * (float) std::sin (2.0 * M_PI * 110.0 * i / rate));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        std::printf ("%.2f %d %.1f %.1f %.1f %.1f %.2f\n", rate, block, beforeInstance, afterConstruction,
                     peakResidentMegabytes(), firstPrepare, secondPrepare);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 3)
    {
        // A point that runs away fails on its own instead of taking the machine with it.
        const rlimit addressSpace { 4ull << 30, 4ull << 30 };
        setrlimit (RLIMIT_AS, &addressSpace);
        return measureOnePoint (std::atof (argv[1]), std::atoi (argv[2]));
    }

    std::printf ("%-12s %6s  %14s %14s %14s  %16s %16s\n", "rate (Hz)", "block", "process (MB)", "+ instance", "peak (MB)",
                 "1st prepare (ms)", "2nd prepare (ms)");

    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 1234.57 })
    {
        for (int block : { 64, 8192 })
        {
            const std::string command = "\"" + std::string (argv[0]) + "\" " + std::to_string (rate) + " "
                                        + std::to_string (block) + " 2>/dev/null";
            FILE* child = popen (command.c_str(), "r");
            char line[512] = {};
            double r = 0, base = 0, built = 0, peak = 0, first = 0, second = 0;
            int b = 0;
            bool measured = false;
            while (child != nullptr && std::fgets (line, sizeof (line), child) != nullptr)
                if (std::sscanf (line, "%lf %d %lf %lf %lf %lf %lf", &r, &b, &base, &built, &peak, &first, &second) == 7)
                    measured = true;
            const int status = child != nullptr ? pclose (child) : -1;

            if (measured && status == 0)
                std::printf ("%-12.2f %6d  %14.1f %14.1f %14.1f  %16.1f %16.2f\n", rate, block, base, built, peak, first, second);
            else
                std::printf ("%-12.2f %6d  failed (exit status %d)\n", rate, block, status);
            std::fflush (stdout);
        }
    }
    return 0;
}
