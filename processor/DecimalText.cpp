/*
 * Both readers share one scanner, findNumber, which measures the decimal number at the start of a
 * text (sign, digits, optional fraction and exponent) and estimates its power of ten. valueOf then
 * converts that span with std::from_chars. When the value lies beyond a double's range, it uses
 * the estimate to return zero or a signed infinity. parseWhole accepts only a text that is one
 * finite number; parseLeading skips white space first and falls back to the words inf and nan.
 */
#include "DecimalText.h"

#include "AsciiText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Where a decimal number at the start of the text lies, and roughly how
        large it is. */
    struct NumberSpan
    {
        std::size_t length = 0;   // 0: no number at the start
        bool negative = false;
        // Worked: "120" gives 3, and "0.005" gives -2 (two zeros after the point before the 5).
        long long magnitude = 0;  // the power of ten of its first non-zero digit, plus one
        bool isZero = true;
    };

    NumberSpan findNumber (std::string_view text) noexcept
    {
        // Exponents are counted only this far: every double lies well inside it,
        // and a text of a million digits cannot move a number further than this.
        constexpr long long exponentCeiling = 100'000'000;

        NumberSpan span;
        std::size_t pos = 0;

        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            span.negative = text[pos++] == '-';

        // Zeros ahead of the first non-zero digit count in neither total, so "007" and "7" both
        // give magnitude 1.
        long long integerDigitsAfterLeadingZeros = 0, leadingFractionZeros = 0;
        bool anyDigit = false, nonZeroSeen = false;

        for (; pos < text.size() && isDigit (text[pos]); ++pos)
        {
            anyDigit = true;
            nonZeroSeen = nonZeroSeen || text[pos] != '0';
            if (nonZeroSeen)
                ++integerDigitsAfterLeadingZeros;
        }

        if (pos < text.size() && text[pos] == '.')
        {
            ++pos;

            for (; pos < text.size() && isDigit (text[pos]); ++pos)
            {
                anyDigit = true;

                if (! nonZeroSeen && text[pos] == '0')
                    ++leadingFractionZeros;
                else
                    nonZeroSeen = true;
            }
        }

        // A sign or a point with no digit, such as "-" or ".", is no number.
        if (! anyDigit)
            return {};

        span.length = pos;
        span.isZero = ! nonZeroSeen;
        long long exponent = 0;

        // The exponent joins the span only when a digit follows its sign, so "2e+" reads as the 2
        // alone.
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E'))
        {
            auto cursor = pos + 1;
            bool negativeExponent = false;

            if (cursor < text.size() && (text[cursor] == '-' || text[cursor] == '+'))
                negativeExponent = text[cursor++] == '-';

            if (cursor < text.size() && isDigit (text[cursor]))
            {
                for (; cursor < text.size() && isDigit (text[cursor]); ++cursor)
                    exponent = std::min (exponent * 10 + (text[cursor] - '0'), exponentCeiling);

                exponent = negativeExponent ? -exponent : exponent;
                span.length = cursor;
            }
        }

        span.magnitude = (integerDigitsAfterLeadingZeros > 0 ? integerDigitsAfterLeadingZeros : -leadingFractionZeros) + exponent;
        return span;
    }

    /** The value of a span found by findNumber, saturated to an infinity or zero
        beyond a double's range. */
    double valueOf (std::string_view text, const NumberSpan& span) noexcept
    {
        // from_chars takes no plus sign.
        const auto* first = text.data() + (text[0] == '+' ? 1 : 0);
        const auto* last = text.data() + span.length;
        double value = 0.0;

        if (std::from_chars (first, last, value, std::chars_format::general).ec == std::errc())
            return value;

        // Worked: "1.5e-400" has magnitude 1 - 400 = -399, so a failed conversion gives 0; "9e999"
        // has 1000 and gives infinity.
        const double saturated = span.isZero || span.magnitude <= 0 ? 0.0 : std::numeric_limits<double>::infinity();
        return span.negative ? -saturated : saturated;
    }
}

namespace DecimalText
{
    std::optional<double> parseWhole (std::string_view text) noexcept
    {
        const auto span = findNumber (text);

        // Any text after the number, or white space before it, makes the span shorter than the
        // text.
        if (span.length == 0 || span.length != text.size())
            return std::nullopt;

        const auto value = valueOf (text, span);

        if (! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    double parseLeading (std::string_view text) noexcept
    {
        // Skips spaces and the control characters from tab to carriage return.
        while (! text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
            text.remove_prefix (1);

        const auto span = findNumber (text);

        if (span.length > 0)
            return valueOf (text, span);

        auto word = text;
        bool negative = false;

        if (! word.empty() && (word.front() == '-' || word.front() == '+'))
        {
            negative = word.front() == '-';
            word.remove_prefix (1);
        }

        // The sign applies only to inf; "-nan" still reads as a quiet NaN.
        if (AsciiText::startsWithIgnoringCase (word, "nan"))
            return std::numeric_limits<double>::quiet_NaN();

        if (AsciiText::startsWithIgnoringCase (word, "inf"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

        return 0.0;
    }
}
