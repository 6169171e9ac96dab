#pragma once

#include <array>
#include <string_view>

/** What a host must find when it opens the built bundle. Kept in one place so
    the SDK-level and the JUCE-level host tests agree on a single answer. */
namespace KelvaroIdentity
{
inline constexpr std::string_view name = "Kelvaro";
inline constexpr std::string_view vendor = "Orvalen";
inline constexpr std::string_view version = "1.0.0";
inline constexpr std::string_view subCategories = "Fx";

inline constexpr std::string_view componentClassId = "ABCDEF019182FAEB4F72766C446E6D72";
inline constexpr std::string_view controllerClassId = "ABCDEF011234ABCD4F72766C446E6D72";

/** stepCount is what the VST3 wrapper reports: JUCE's float parameters are
    continuous to hosts (0) even though they snap to 0.1, a switch has one step. */
struct ParameterFacts
{
    std::u32string_view id;
    std::string_view title;
    double defaultNormalised;
    int stepCount;
};

/** The four processor parameters in host order; the wrapper's bypass follows them. */
inline constexpr std::array<ParameterFacts, 4> processorParameters { {
    { U"boost", "Boost", 0.5, 0 },
    { U"input gain", "Input Level", 0.5, 0 },
    { U"output gain", "Output Level", 0.5, 0 },
    { U"engaged", "Engage", 1.0, 1 },
} };

inline constexpr std::string_view bypassTitle = "Bypass";
} // namespace KelvaroIdentity
