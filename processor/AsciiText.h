#pragma once

#include <cstddef>
#include <string_view>

/** Letter case folded for ASCII only: the state text's markup and number words
    are ASCII, and no locale may change how they read. */
namespace AsciiText
{
    /** Whether `text` equals `lowerCaseWord`, ASCII letters of `text` in either case. */
    inline bool equalsIgnoringCase (std::string_view text, std::string_view lowerCaseWord) noexcept
    {
        if (text.size() != lowerCaseWord.size())
            return false;

        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const auto c = text[i];

            if ((c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c) != lowerCaseWord[i])
                return false;
        }

        return true;
    }

    /** Whether `text` begins with `lowerCaseWord`, in either case. */
    inline bool startsWithIgnoringCase (std::string_view text, std::string_view lowerCaseWord) noexcept
    {
        return equalsIgnoringCase (text.substr (0, lowerCaseWord.size()), lowerCaseWord);
    }
}
