#pragma once

#include <cstdint>
#include <optional>
#include <string>

/** The private data JUCE's VST3 wrapper appends behind the processor's chunk in
    every component state it saves, and that a host hands back on restore:
        [processor chunk] [int64 0] [tree, P bytes] [int64 P] ["JUCEPrivateData"]
    The tree is a binary ValueTree holding one property, "Bypass", the host's
    bypass switch. Built by hand here, so that damaged forms can be made too. */
namespace WrapperTrailer
{
inline const std::string magic = "JUCEPrivateData";

inline std::string int64Bytes (std::uint64_t value)
{
    std::string bytes;

    for (int shift = 0; shift < 64; shift += 8)
        bytes += static_cast<char> ((value >> shift) & 0xffu);

    return bytes;
}

/** OutputStream::writeCompressedInt: a byte with the sign and the count of
    little-endian bytes that follow, then those bytes. */
inline std::string compressedInt (std::int32_t value)
{
    auto magnitude = static_cast<std::uint32_t> (value < 0 ? -static_cast<std::int64_t> (value) : value);
    std::string bytes;

    while (magnitude > 0)
    {
        bytes += static_cast<char> (magnitude & 0xffu);
        magnitude >>= 8;
    }

    const auto sizeByte = static_cast<char> (bytes.size() | (value < 0 ? 0x80u : 0u));
    return sizeByte + bytes;
}

inline std::string cString (const std::string& text)
{
    return text + '\0';
}

/** The tree as the wrapper writes it: its type, one property "Bypass" holding a
    boolean, no children. */
inline std::string bypassTree (bool bypassed)
{
    return cString (magic) + compressedInt (1) + cString ("Bypass") + compressedInt (1) + (bypassed ? '\x02' : '\x03')
         + compressedInt (0);
}

/** A chunk with the trailer around `tree`, its size field set to `sizeField`. */
inline std::string withTrailer (const std::string& chunk, const std::string& tree, std::uint64_t sizeField)
{
    return chunk + int64Bytes (0) + tree + int64Bytes (sizeField) + magic;
}

/** A chunk with the trailer exactly as the wrapper writes it. */
inline std::string withTrailer (const std::string& chunk, bool bypassed)
{
    const auto tree = bypassTree (bypassed);
    return withTrailer (chunk, tree, tree.size());
}

/** The bypass a saved component state carries, when its trailer is the
    wrapper's own form. */
inline std::optional<bool> bypassIn (const std::string& state)
{
    for (const auto bypassed : { false, true })
    {
        const auto trailer = int64Bytes (0) + bypassTree (bypassed) + int64Bytes (bypassTree (bypassed).size()) + magic;

        if (state.size() >= trailer.size() && state.compare (state.size() - trailer.size(), trailer.size(), trailer) == 0)
            return bypassed;
    }

    return std::nullopt;
}
} // namespace WrapperTrailer
