#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the texts on the boost knob's plate as filled glyph outlines on one line,
    centred horizontally and standing on the baseline that the label carries in its
    "baseline" property, over an optional shadow shifted down by "shadowDistance". */
class DialTextLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    DialTextLookAndFeel();
    ~DialTextLookAndFeel() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    static const juce::Colour textShadowColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialTextLookAndFeel)
};
