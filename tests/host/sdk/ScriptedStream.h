#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <atomic>
#include <string>

/** A host's state stream with the habits hosts have been seen to have: it may
    hand its bytes over a few at a time, claim a size it does not hold, report
    a count it cannot have read, or answer a read that did hand bytes over with
    kResultFalse. Readable as a plain and, unless it imitates a file, as a
    sizeable stream, so the plug-in takes the path it takes for a memory stream. */
class ScriptedStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    enum class Habit
    {
        plain,                // everything it is asked for, its true size
        fewBytesPerRead,      // at most 7 bytes per read
        claimsMoreThanHeld,   // reports a size of almost 100 MiB
        negativeCount,        // its first read reports -5 bytes
        fileLike,             // as the SDK's FileStream: no size, and a short read answers kResultFalse
        oneByteLastFails,     // one byte per read, the read of the last one answering kResultFalse
        reportsMoreThanAsked, // every read reports a byte more than it was asked for
    };

    ScriptedStream (std::string bytesToServe, Habit habitToShow);

    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    /** Parses a habit's name as the probe's command line gives it. */
    static bool habitNamed (const std::string& name, Habit& habit);
    static const char* nameOf (Habit habit);

private:
    std::string bytes;
    Habit habit;
    std::size_t position = 0;
    bool firstRead = true;
    std::atomic<Steinberg::uint32> refCount { 1 };
};
