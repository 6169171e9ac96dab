/*
 * Serves a fixed byte string as a read-only state stream whose reads, reported size and interfaces
 * are bent by the chosen Habit. position is the only cursor: read and seek move it, and tell
 * reports it. The object's reference count starts at 1 and it deletes itself on the last release.
 * The name table maps each Habit to the spelling that habitNamed and nameOf use.
 */
#include "ScriptedStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Steinberg;

namespace
{
constexpr int64 almostOneHundredMiB = 100 * 1024 * 1024 - 1;
constexpr int32 fewBytes = 7;

constexpr std::pair<ScriptedStream::Habit, const char*> habitNames[] = {
    { ScriptedStream::Habit::plain, "plain" },
    { ScriptedStream::Habit::fewBytesPerRead, "few-bytes-per-read" },
    { ScriptedStream::Habit::claimsMoreThanHeld, "claims-more-than-held" },
    { ScriptedStream::Habit::negativeCount, "negative-count" },
    { ScriptedStream::Habit::fileLike, "file-like" },
    { ScriptedStream::Habit::oneByteLastFails, "one-byte-last-fails" },
    { ScriptedStream::Habit::reportsMoreThanAsked, "reports-more-than-asked" },
};
} // namespace

ScriptedStream::ScriptedStream (std::string bytesToServe, Habit habitToShow)
    : bytes (std::move (bytesToServe)), habit (habitToShow)
{
}

uint32 PLUGIN_API ScriptedStream::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API ScriptedStream::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

tresult PLUGIN_API ScriptedStream::queryInterface (const TUID iid, void** obj)
{
    // A fileLike stream answers only as IBStream, so a request for ISizeableStream gets
    // kNoInterface, as it would from a file stream.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
        *obj = static_cast<IBStream*> (this);
    else if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid) && habit != Habit::fileLike)
        *obj = static_cast<ISizeableStream*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    // Each successful query adds a reference that the caller must release.
    addRef();
    return kResultOk;
}

tresult PLUGIN_API ScriptedStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // negativeCount fakes only the first read: exchange clears firstRead, and no bytes move and
    // position stays where it was. Later reads behave as plain ones.
    if (habit == Habit::negativeCount && std::exchange (firstRead, false))
    {
        if (numBytesRead != nullptr)
            *numBytesRead = -5;

        return kResultOk;
    }

    // A negative request counts as 0, and count is capped by what remains; e.g. 10 bytes held,
    // position 8 and 5 asked gives 2.
    const auto wanted = std::max<int32> (numBytes, 0);
    auto count = std::min<int64> (wanted, static_cast<int64> (bytes.size() - position));

    if (habit == Habit::fewBytesPerRead)
        count = std::min<int64> (count, fewBytes);
    else if (habit == Habit::oneByteLastFails)
        count = std::min<int64> (count, 1);

    std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));
    position += static_cast<size_t> (count);

    if (numBytesRead != nullptr)
        *numBytesRead = habit == Habit::reportsMoreThanAsked ? wanted + 1 : static_cast<int32> (count);

    // Both habits have already copied their bytes and moved position when they answer
    // kResultFalse: fileLike does so on a short read, oneByteLastFails on the read that takes the
    // last byte.
    if ((habit == Habit::fileLike && count < wanted) || (habit == Habit::oneByteLastFails && position == bytes.size()))
        return kResultFalse;

    return kResultOk;
}

tresult PLUGIN_API ScriptedStream::write (void*, int32, int32*)
{
    return kNotImplemented;
}

tresult PLUGIN_API ScriptedStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than current or end counts from the start. The target is clamped into [0,
    // size], so a seek past either end stops there instead of failing.
    const auto base = mode == kIBSeekCur ? static_cast<int64> (position) : mode == kIBSeekEnd ? static_cast<int64> (bytes.size()) : 0;
    position = static_cast<size_t> (std::clamp<int64> (base + pos, 0, static_cast<int64> (bytes.size())));

    if (result != nullptr)
        *result = static_cast<int64> (position);

    return kResultTrue;
}

tresult PLUGIN_API ScriptedStream::tell (int64* pos)
{
    if (pos != nullptr)
        *pos = static_cast<int64> (position);

    return kResultTrue;
}

tresult PLUGIN_API ScriptedStream::getStreamSize (int64& size)
{
    // Only the reported size is false; reads still stop at the bytes actually held.
    size = habit == Habit::claimsMoreThanHeld ? almostOneHundredMiB : static_cast<int64> (bytes.size());
    return kResultOk;
}

tresult PLUGIN_API ScriptedStream::setStreamSize (int64)
{
    return kNotImplemented;
}

bool ScriptedStream::habitNamed (const std::string& name, Habit& habit)
{
    for (const auto& [each, eachName] : habitNames)
        if (name == eachName)
        {
            habit = each;
            return true;
        }

    return false;
}

const char* ScriptedStream::nameOf (Habit habit)
{
    for (const auto& [each, eachName] : habitNames)
        if (each == habit)
            return eachName;

    return "?";
}
