#pragma once

#include <optional>
#include <string_view>

/** Numbers read from the text of a saved state, without JUCE's text-to-number
    conversion: that one accumulates an exponent in a signed int (undefined
    behaviour on "1e4294967296", which it then reads as 1), takes "0x10" as 0
    and "0.5abc" as 0.5. Both readers here are independent of the C locale. */
namespace DecimalText
{
    /** The text as one finite decimal number, or nothing. The whole text must be
        the number: an optional sign, digits with an optional decimal point (at
        least one digit on either side) and an optional exponent. No white space,
        no hexadecimal, no "inf" or "nan". A number too small for a double reads
        as zero; one too large for it is not finite, so it reads as nothing. */
    std::optional<double> parseWhole (std::string_view text) noexcept;

    /** The number at the start of the text, after white space, read as JUCE
        reads a property that should be a number: the longest number in front
        ("0.9abc" gives 0.9), "inf" and "nan" as such, and 0 where no number
        stands. Beyond a double's range it gives an infinity or zero. */
    double parseLeading (std::string_view text) noexcept;
}
