#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's knob: a picture turned to the value, an opaque value arc with a glow
    fading out from it, and the value texts of one or two labels owned elsewhere.
    Resets and user gestures are reported to the owner through two callbacks. */
class CustomRotarySlider final : public juce::Slider
{
public:
    CustomRotarySlider (const void* imageData, int imageSize, juce::Label* primaryLabel, juce::Label* secondaryLabel);
    ~CustomRotarySlider() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;

    /** Called after an Alt-click or a double-click has put the knob to its double-click value. */
    std::function<void()> onReset;

    /** Called with the previous and the new value when the change comes from the user's
        hand on this knob (a held mouse button or a wheel step), never from the host. */
    std::function<void (double oldValue, double newValue)> onUserChange;

    /** The gain knobs are small, so their arc is drawn thicker to stay visible. */
    bool thickArc = false;

    /** Chooses how the labels describe the value ("boost" shows a percentage). */
    juce::String parameterId;

    static const juce::Colour arcColour;

private:
    static bool isExactlyAlt (const juce::MouseEvent& event);
    void paintGlowAndArc (juce::Graphics& g, float sweep) const;

    juce::Image knobImage;
    double startAngle = -0.75 * juce::MathConstants<double>::pi;
    double endAngle = 0.75 * juce::MathConstants<double>::pi;
    juce::Label* primaryLabel = nullptr;
    juce::Label* secondaryLabel = nullptr;
    double lastValue = 0.0;
    bool wheelInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomRotarySlider)
};
