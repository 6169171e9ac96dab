#include "ClipIndicator.h"

namespace Gui
{
    void clipIndicator::mouseDown (const juce::MouseEvent&)
    {
        if (! clipped)
            return;

        clipped = false;
        repaint();
    }

    void clipIndicator::paint (juce::Graphics& g)
    {
        g.setColour (juce::Colour (clipped ? 0xffff0000 : 0xff000000));
        g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 20));
    }

    void clipIndicator::setClip (float levelDb)
    {
        // NaN compares false here, so a broken reading never lights the light.
        clipping = levelDb >= 0.0f;

        if (! clipping)
            return;

        clipped = true;

        // Every over schedules its own timeout, but only the timeout of the latest over may
        // darken the light: a light held by a sustained over must not blink dark whenever an
        // older timeout happens to fire between two readings. The safe pointer turns a timeout
        // for a light whose editor has closed into a no-op.
        const auto over = ++oversSeen;
        auto clipTimeoutCallback = [light = juce::Component::SafePointer<clipIndicator> (this), over]
        {
            auto* target = light.getComponent();

            if (target == nullptr || target->oversSeen != over)
                return;

            target->clipped = false;
            target->repaint();
        };

        juce::Timer::callAfterDelay (clipHoldMilliseconds, clipTimeoutCallback);
    }
}
