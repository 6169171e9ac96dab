#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button that is only its picture, swapping to a second picture while the
    mouse is over it. */
class HoverImageButton : public juce::Button
{
public:
    HoverImageButton (const juce::String& name, double scaleAtConstruction,
                      const void* normalData, int normalSize, const void* hoverData, int hoverSize);
    ~HoverImageButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool isHovered() const noexcept { return hovered; }

private:
    double initialScale;
    juce::Image normalImage;
    juce::Image hoverImage;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverImageButton)
};
