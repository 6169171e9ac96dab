#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the standalone settings dialog: outlined transparent controls in bold Arial on near-black. */
class CustomLookAndFeel1 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel1();
    ~CustomLookAndFeel1() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    juce::Font getLabelFont (juce::Label& label) override;

    static constexpr juce::uint32 controlFillColour = 0x00000000;
    static constexpr juce::uint32 dialogColour = 0xff050505;
    static constexpr juce::uint32 outlineColour = 0xffffffff;

private:
    // A pop-up menu takes its size from the combo box that opened it, which has always asked for
    // its font while being laid out. The start value only matters for a menu opened from elsewhere;
    // it is the height of the device selector's combo boxes.
    float comboBoxHeight = 24.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel1)
};
