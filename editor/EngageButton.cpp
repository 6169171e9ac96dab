#include "EngageButton.h"

#include "EmbeddedResources.h"

EngageButton::EngageButton()
    : juce::Button ("engage")
{
    // "bypass off" is the engaged picture.
    onImage = juce::ImageFileFormat::loadFrom (buttonbypassoff_png, static_cast<size_t> (buttonbypassoff_png_size));
    offImage = juce::ImageFileFormat::loadFrom (buttonbypasson_png, static_cast<size_t> (buttonbypasson_png_size));
    setClickingTogglesState (true);
}

EngageButton::~EngageButton() = default;

void EngageButton::paintButton (juce::Graphics& g, bool, bool)
{
    // A real footswitch has no hover or pressed look; only its state shows.
    const auto& image = getToggleState() ? onImage : offImage;

    if (image.isNull())
        return;

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
