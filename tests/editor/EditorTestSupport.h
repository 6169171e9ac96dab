#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace juce
{
    /** Lets a failed comparison of two rectangles print them readably. */
    inline void PrintTo (const Rectangle<int>& rectangle, std::ostream* stream)
    {
        *stream << rectangle.toString();
    }
}

namespace EditorTestSupport
{
    /** Renders a component the way the screen shows it. */
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** Lets the message loop deliver pending repaints, timers and async calls. */
    inline void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Mean colour of a rectangle of an image. */
    inline juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        double r = 0, g = 0, b = 0, a = 0;
        int count = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x, ++count)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed(); g += c.getGreen(); b += c.getBlue(); a += c.getAlpha();
            }
        if (count == 0)
            return {};
        return juce::Colour ((juce::uint8) (r / count), (juce::uint8) (g / count), (juce::uint8) (b / count), (juce::uint8) (a / count));
    }
}
