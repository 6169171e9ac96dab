// The audio thread must never allocate: this program replaces the global
// allocator and counts what happens while blocks are processed.

#include "EqAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Both are atomics because the replaced allocator serves every thread of the program, not only
    // the test's. Only allocations made while counting is true are added to the tally.
    std::atomic<bool> counting { false };
    std::atomic<long> allocations { 0 };

    // Every replaced form of global new ends here. A size of 0 is turned into 1 so that malloc
    // returns a distinct usable pointer, and a failed malloc throws bad_alloc, as the throwing
    // forms must.
    void* countedAllocation (std::size_t size)
    {
        if (counting.load (std::memory_order_relaxed))
            allocations.fetch_add (1, std::memory_order_relaxed);
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The nothrow forms turn the bad_alloc thrown above into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
// All forms of delete hand the memory back to free, to match the malloc above; the sized forms
// ignore the size.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
    // Prepares a processor for 512-sample blocks, then runs 40 blocks of a two-channel sine while
    // counting allocations. It returns how many happened.
    long allocationsWhileProcessing (double rate, bool withCrossfade)
    {
        EqAudioProcessor processor;
        processor.prepareToPlay (rate, 512);

        // The buffer and the MIDI buffer are made before counting starts and are reused for every
        // block.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The sine's phase comes from block * 512 + i, so the signal runs on without a break from
        // one block to the next.
        auto fill = [&] (int block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.2f * (float) std::sin (0.05 * (block * 512 + i)));
        };

        // Reset here so that allocations made during construction and preparation above are not
        // counted.
        allocations = 0;
        counting = true;
        for (int block = 0; block < 40; ++block)
        {
            // The request itself happens off the audio thread, like a host's.
            if (withCrossfade && block == 4)
            {
                counting = false;
                // Normalised 0.95 is a boost of 95. After the loop the engine is expected to have
                // settled on model index 17, so the crossfade falls inside the counted blocks.
                processor.parameters.getParameter ("boost")->setValueNotifyingHost (0.95f);
                counting = true;
            }

            // Blocks 20 to 29 go through processBlockBypassed, so the host-bypass path is counted
            // as well.
            fill (block);
            // A stretch under the host's bypass, which runs the chain too.
            if (block >= 20 && block < 30)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }
        // Counting stops before the checks, which may themselves allocate.
        counting = false;

        if (withCrossfade)
        {
            // A current index of 17 shows that the audio thread took over the request and finished
            // the switch during the counted blocks.
            EXPECT_EQ (processor.getModelEngine().getCurrentIndex(), 17);
        }
        return allocations.load();
    }
}

TEST (RealtimeSafety, ProcessingAllocatesNothing)
{
    // The counter itself must see an allocation, or a zero would prove nothing.
    counting = true;
    // A single counted allocation proves that the replaced operator new is really in use.
    delete new int (1);
    counting = false;
    // exchange leaves the counter at 0 for the runs that follow.
    ASSERT_EQ (allocations.exchange (0), 1);

    // 44100 Hz differs from the models' 48000 Hz, so it covers a path that 48000 Hz does not. Each
    // rate runs with and without a model switch.
    for (double rate : { 48000.0, 44100.0 })
        for (bool crossfade : { false, true })
            EXPECT_EQ (allocationsWhileProcessing (rate, crossfade), 0) << rate << (crossfade ? " crossfading" : "");
}
