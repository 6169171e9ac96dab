#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The footswitch: a toggle that shows the lit pedal while "engaged" is on. */
class EngageButton final : public juce::Button
{
public:
    EngageButton();
    ~EngageButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image onImage;
    juce::Image offImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngageButton)
};
