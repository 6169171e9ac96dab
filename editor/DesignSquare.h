#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor is drawn on a 980 x 980 design square; every layout rectangle is
    given in its units and scaled to the size of the component concerned. */
namespace DesignSquare
{
    constexpr float designSize = 980.0f;

    /** Scales the corners by width / 980 and height / 980, then rounds x, y, width
        and height each on its own (a half goes to the even neighbour). */
    inline juce::Rectangle<int> scaleDesignRect (juce::Rectangle<float> designRect, int width, int height)
    {
        const float sx = static_cast<float> (width) / designSize;
        const float sy = static_cast<float> (height) / designSize;
        return designRect.transformedBy (juce::AffineTransform::scale (sx, sy)).toNearestInt();
    }

    /** Places a design rectangle by its proportions of the square: x and width times
        width, y and height times height, each product rounded on its own. Unlike
        scaleDesignRect no corner difference is involved, so a width never depends on
        where the rectangle sits. The size is passed in rather than taken from a parent,
        so a component that has none (or a desktop without a display) is placed the same. */
    inline juce::Rectangle<int> proportionalDesignRect (juce::Rectangle<float> designRect, int width, int height)
    {
        const juce::Rectangle<float> proportions { designRect.getX() / designSize, designRect.getY() / designSize,
                                                   designRect.getWidth() / designSize, designRect.getHeight() / designSize };
        return (proportions * juce::Point<float> (static_cast<float> (width), static_cast<float> (height))).toNearestInt();
    }
}

/** The glow around the knobs' value arcs and under the small knobs. */
inline const juce::Colour glowColour { 0xfff2f047 };
