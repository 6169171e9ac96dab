#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor puts its controls on the 980 x 980 design square. The
// artwork is drawn around these rectangles, so they must follow the editor's.
namespace DesignLayout
{
    constexpr float designSize = 980.0f;

    const juce::Rectangle<float> boostKnob      { 242.0f, 254.0f, 496.0f, 500.0f };
    const juce::Rectangle<float> centreImage    { 287.0f, 309.5f, 406.0f, 409.0f };
    const juce::Rectangle<float> engageButton   { 438.0f, 745.0f, 105.0f, 66.0f };
    const juce::Rectangle<float> inputKnobBase  { 315.0f, 96.0f, 57.0f, 58.0f };
    const juce::Rectangle<float> outputKnobBase { 613.0f, 96.0f, 57.0f, 58.0f };
    const juce::Rectangle<float> inputKnob      { 316.0f, 97.0f, 55.0f, 55.0f };
    const juce::Rectangle<float> outputKnob     { 614.0f, 97.0f, 55.0f, 55.0f };
    const juce::Rectangle<float> inputValue     { 309.0f, 151.0f, 69.0f, 30.0f };
    const juce::Rectangle<float> outputValue    { 607.0f, 151.0f, 69.0f, 30.0f };
    const juce::Rectangle<float> inputMeter     { 300.5f, 114.0f, 4.0f, 34.5f };
    const juce::Rectangle<float> inputClip      { 300.5f, 103.0f, 4.0f, 5.0f };
    const juce::Rectangle<float> outputMeter    { 677.5f, 114.0f, 4.0f, 34.5f };
    const juce::Rectangle<float> outputClip     { 677.5f, 103.0f, 4.0f, 5.0f };
    const juce::Rectangle<float> resizeButton   { 914.0f, 921.5f, 56.0f, 55.0f };
    const juce::Rectangle<float> settingsButton { 13.5f, 921.5f, 56.0f, 55.0f };
    const juce::Rectangle<float> titleLabel     { 392.0f, 455.0f, 196.0f, 64.0f };
    const juce::Rectangle<float> boostValue     { 392.0f, 518.0f, 196.0f, 40.0f };

    // The knob's value arc: inset 9.3 % of the knob's width, 4 % of the radius
    // thick, sweeping 135 degrees either side of 12 o'clock.
    const juce::Point<float> boostCentre = boostKnob.getCentre();
    constexpr float boostArcOuterRadius = (496.0f - 2.0f * 0.093f * 496.0f) * 0.5f;
    constexpr float boostArcInnerRadius = boostArcOuterRadius * 0.96f;
    constexpr float sweepHalfAngle = juce::MathConstants<float>::pi * 0.75f;
}
