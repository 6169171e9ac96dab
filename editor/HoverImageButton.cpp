#include "HoverImageButton.h"

HoverImageButton::HoverImageButton (const juce::String& name, double scaleAtConstruction,
                                    const void* normalData, int normalSize, const void* hoverData, int hoverSize)
    : juce::Button (name),
      initialScale (scaleAtConstruction),
      normalImage (juce::ImageFileFormat::loadFrom (normalData, (size_t) juce::jmax (normalSize, 0))),
      hoverImage (juce::ImageFileFormat::loadFrom (hoverData, (size_t) juce::jmax (hoverSize, 0)))
{
    juce::ignoreUnused (initialScale);
}

HoverImageButton::~HoverImageButton() = default;

// The hover state is our own and is not passed on, so the button's own
// over-state never changes; clicks still go through the button as usual.
void HoverImageButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void HoverImageButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void HoverImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = hovered ? hoverImage : normalImage;
    if (image.isNull())
        return;

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
