/*
 * Draws the settings dialog's controls. Buttons and combo boxes share one helper that fills and
 * outlines a rounded rectangle covering the whole control, and their fonts are bold Arial scaled
 * from the control's height. getComboBoxFont records the box height that getPopupMenuFont later
 * reuses, so a menu's text follows the combo box that last asked for its font.
 */
#include "CustomLookAndFeel1.h"

namespace
{
    constexpr float cornerSize = 5.0f;
    constexpr float outlineThickness = 2.5f;

    juce::Font arial (float height, int styleFlags)
    {
        // The dialog was designed with the classic font metrics, which only the old constructor gives.
        JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
        return juce::Font ("Arial", height, styleFlags);
        JUCE_END_IGNORE_DEPRECATION_WARNINGS
    }

    // The fill goes first so the outline stays on top; both use the same area and corner size, so
    // their edges match.
    void drawOutlinedControl (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (juce::Colour (CustomLookAndFeel1::controlFillColour));
        g.fillRoundedRectangle (area, cornerSize);
        g.setColour (juce::Colour (CustomLookAndFeel1::outlineColour));
        g.drawRoundedRectangle (area, cornerSize, outlineThickness);
    }
}

CustomLookAndFeel1::CustomLookAndFeel1()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (controlFillColour));
    setColour (juce::TextButton::buttonColourId, juce::Colour (controlFillColour));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (dialogColour));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (dialogColour));
}

CustomLookAndFeel1::~CustomLookAndFeel1() = default;

void CustomLookAndFeel1::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // Buttons look the same in every state so that the dialog stays calm while the device restarts.
    drawOutlinedControl (g, { 0.0f, 0.0f, static_cast<float> (button.getWidth()), static_cast<float> (button.getHeight()) });
}

juce::Font CustomLookAndFeel1::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 55% of the button height, e.g. a 30 px button gets a 16.5 px font.
    return arial (static_cast<float> (buttonHeight) * 0.55f, juce::Font::bold);
}

juce::Font CustomLookAndFeel1::getPopupMenuFont()
{
    // With the 24 px start value this gives 14.4 px; after a 30 px combo box it gives 18 px.
    return arial (comboBoxHeight * 0.6f, juce::Font::bold);
}

void CustomLookAndFeel1::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&)
{
    drawOutlinedControl (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });

    const auto x = static_cast<float> (buttonX);
    const auto y = static_cast<float> (buttonY);
    const auto bw = static_cast<float> (buttonW);
    const auto bh = static_cast<float> (buttonH);

    juce::Path arrow;
    // The arrow points down within the button area: for a 20 x 20 button its corners are at (6,
    // 8), (14, 8) and (10, 12) from the area's top-left.
    arrow.addTriangle (x + 0.3f * bw, y + 0.4f * bh,
                       x + 0.7f * bw, y + 0.4f * bh,
                       x + 0.5f * bw, y + 0.6f * bh);
    g.setColour (juce::Colour (outlineColour));
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel1::getComboBoxFont (juce::ComboBox& box)
{
    // Needed by getPopupMenuFont; without this store, menus would keep the start height.
    comboBoxHeight = static_cast<float> (box.getHeight());
    return arial (comboBoxHeight * 0.7f, juce::Font::bold);
}

juce::Font CustomLookAndFeel1::getLabelFont (juce::Label&)
{
    // Fixed at 16 px whatever the label's size, unlike the height-scaled control fonts.
    return arial (16.0f, juce::Font::plain);
}
