#include "DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
}

TEST (DecimalText, WholeTextMustBeOneFiniteDecimalNumber)
{
    struct Case
    {
        std::string text;
        std::optional<double> value;
    };

    const Case cases[] = {
        { "20", 20.0 },          { "-12.5", -12.5 },      { "+3", 3.0 },         { ".5", 0.5 },
        { "5.", 5.0 },           { "1e2", 100.0 },        { "2.5E-1", 0.25 },    { "-0", -0.0 },
        { "33.29999923706055", 33.29999923706055 },
        // Beyond a double: too small is zero, too large is not finite.
        { "30e-4294967296", 0.0 }, { "1e-400", 0.0 },     { "30e4294967296", std::nullopt },
        { "1e309", std::nullopt }, { "-1e400", std::nullopt },
        { std::string (400, '9'), std::nullopt },         { "0." + std::string (400, '0') + "1", 0.0 },
        // Not a number, or not only one.
        { "", std::nullopt },    { "-", std::nullopt },   { ".", std::nullopt }, { "e5", std::nullopt },
        { "5e", std::nullopt },  { "5e+", std::nullopt }, { "0x10", std::nullopt }, { "0.5abc", std::nullopt },
        { " 5", std::nullopt },  { "5 ", std::nullopt },  { "true", std::nullopt }, { "inf", std::nullopt },
        { "nan", std::nullopt }, { "1,5", std::nullopt }, { "--1", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto value = DecimalText::parseWhole (c.text);
        EXPECT_EQ (value, c.value) << c.text;

        // -0.0 == 0.0: a lost sign only shows in the sign bit.
        if (value.has_value() && c.value.has_value())
        {
            EXPECT_EQ (std::signbit (*value), std::signbit (*c.value)) << c.text;
        }
    }
}

// Where the old reader was defined, the leading number is what it gave; long
// exponents now saturate instead of wrapping around.
TEST (DecimalText, LeadingNumberReadsAsAPropertyDoes)
{
    struct Case
    {
        std::string text;
        double value;
    };

    const Case cases[] = {
        { "0.75", 0.75 },     { "  0.9abc", 0.9 },   { "abc", 0.0 },       { "", 0.0 },
        { "-1", -1.0 },       { "2", 2.0 },          { "0x10", 0.0 },      { "inf", inf },
        { "-INF", -inf },     { "1e4294967296", inf }, { "1e-4294967296", 0.0 }, { "+.5e1x", 5.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DecimalText::parseLeading (c.text), c.value) << c.text;

    EXPECT_TRUE (std::isnan (DecimalText::parseLeading ("nan")));
}
