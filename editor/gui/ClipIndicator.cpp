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

        // Each over gets its own timeout rather than restarting one: during a long over the light
        // blinks dark for at most a tick, and the editor repaints every tick anyway. The safe
        // pointer turns a timeout for a light whose editor has closed into a no-op.
        auto clipTimeoutCallback = [light = juce::Component::SafePointer<clipIndicator> (this)]
        {
            if (auto* target = light.getComponent())
            {
                target->clipped = false;
                target->repaint();
            }
        };

        juce::Timer::callAfterDelay (clipHoldMilliseconds, clipTimeoutCallback);
    }
}
