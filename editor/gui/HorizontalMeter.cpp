#include "HorizontalMeter.h"

namespace Gui
{
    void HorizontalMeter::paint (juce::Graphics& g)
    {
        const auto w = static_cast<float> (getWidth());
        const auto h = static_cast<float> (getHeight());

        g.setColour (juce::Colour (0xff000000));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

        // The top 6 dB of the scale are headroom above 0 dB, so 0 dB stands at 60/66 of the height.
        const auto barHeight = juce::jmin (juce::jmap (level, -60.0f, 6.0f, 0.0f, h), h);

        // A NaN reading must not reach the rasteriser, and a bar at or below -60 dB has nothing to show.
        if (! (barHeight > 0.0f))
            return;

        g.setColour (juce::Colour (0xffffffff));
        g.fillRect (juce::Rectangle<float> (0.0f, h - barHeight, w, barHeight));
    }
}
