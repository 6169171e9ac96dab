/*
 * Converts a zero-terminated UTF-16 string to UTF-8 one code unit at a time. A high surrogate
 * followed by a low one is joined into one code point. Each code point is written in 1 to 4 bytes,
 * chosen by its range. A null pointer gives an empty string.
 */
#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <string>

/** VST3 hands text over as zero-terminated UTF-16; the tests compare it as UTF-8. */
inline std::string toUtf8 (const Steinberg::char16* text)
{
    std::string result;

    for (auto* p = text; p != nullptr && *p != 0; ++p)
    {
        char32_t c = static_cast<char16_t> (*p);

        /* E.g. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and p steps past the
           low half. A lone surrogate is not joined and goes out as three bytes. */
        if (c >= 0xd800 && c < 0xdc00 && p[1] >= 0xdc00 && p[1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<char16_t> (*++p) - 0xdc00);

        if (c < 0x80)
        {
            result += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            result += static_cast<char> (0xc0 | (c >> 6));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            result += static_cast<char> (0xe0 | (c >> 12));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            result += static_cast<char> (0xf0 | (c >> 18));
            result += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    return result;
}
