#pragma once

#include <cstdint>

// The embedded-resource lookup switches on this hash, so the generator and the
// generated lookup must agree on it bit for bit. Each byte counts as a signed
// char: the lookup has always treated bytes above 0x7F as negative, and names
// hashed by older builds must keep their values.
inline std::uint32_t resourceNameHashOf (const char* name) noexcept
{
    std::uint32_t hash = 0;

    if (name != nullptr)
        for (auto* p = name; *p != 0; ++p)
            hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));

    return hash;
}
