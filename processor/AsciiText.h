#pragma once

#include <cstddef>
#include <string_view>

/** Letter case folded for ASCII only: the state text's markup and number words
    are ASCII, and no locale may change how they read. */
namespace AsciiText
{
    inline char lowered (char c) noexcept
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    }

    /** Whether `text` equals `lowerCaseWord`, ASCII letters of `text` in either case. */
    inline bool equalsIgnoringCase (std::string_view text, std::string_view lowerCaseWord) noexcept
    {
        if (text.size() != lowerCaseWord.size())
            return false;

        for (std::size_t i = 0; i < text.size(); ++i)
            if (lowered (text[i]) != lowerCaseWord[i])
                return false;

        return true;
    }

    /** Whether two texts are equal, ASCII letters of both in either case. */
    inline bool sameIgnoringCase (std::string_view first, std::string_view second) noexcept
    {
        if (first.size() != second.size())
            return false;

        for (std::size_t i = 0; i < first.size(); ++i)
            if (lowered (first[i]) != lowered (second[i]))
                return false;

        return true;
    }

    /** Whether `text` begins with `lowerCaseWord`, in either case. */
    inline bool startsWithIgnoringCase (std::string_view text, std::string_view lowerCaseWord) noexcept
    {
        return equalsIgnoringCase (text.substr (0, lowerCaseWord.size()), lowerCaseWord);
    }
}
