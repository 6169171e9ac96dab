#pragma once

#include <cstdint>
#include <string_view>

/** The VST3 parameter ID a host sees for a processor parameter: the 31-based
    hash of the ID string's code points, wrapped to 32 bits, with the top bit
    cleared because some hosts treat parameter IDs as signed. Computed here from
    first principles so the host tests do not trust the wrapper's own answer. */
constexpr std::uint32_t vst3ParameterIdFor (std::u32string_view parameterId) noexcept
{
    std::uint32_t h = 0;

    for (auto c : parameterId)
        h = h * 31u + static_cast<std::uint32_t> (c);

    return h & 0x7fffffffu;
}

/** The wrapper's own bypass parameter does not follow the hash: it is "byps"
    read as a big-endian 32-bit number. */
constexpr std::uint32_t wrapperBypassParameterId = ('b' << 24) | ('y' << 16) | ('p' << 8) | 's';
static_assert (wrapperBypassParameterId == 1652125811u);
