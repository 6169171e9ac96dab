#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Puts a component in a window of its own and feeds that window mouse input the way
    the windowing system does, so that JUCE's mouse sources know which button is held
    where (a synthetic MouseEvent handed to a component does not). */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& c) : component (c)
    {
        // Event times only grow, even across windows, so that no click is taken as the
        // second half of a double-click from an earlier test.
        static juce::int64 lastTimeUsed = 0;
        time = juce::jmax (juce::Time::currentTimeMillis(), lastTimeUsed + 1000);
        timeUsed = &lastTimeUsed;

        component.addToDesktop (0);
        component.setVisible (true);

        if (component.getPeer() == nullptr)
            ADD_FAILURE() << "no window could be opened: the editor tests need an X display";
    }

    ~PeerMouse()
    {
        if (buttonDown)
            release (lastPosition);

        component.removeFromDesktop();
    }

    void press (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        buttonDown = true;
        send (position, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void dragTo (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        send (position, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void release (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        buttonDown = false;
        send (position, keys.withoutMouseButtons());
    }

    void click (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        press (position, keys);
        release (position, keys);
    }

    void doubleClick (juce::Point<float> position)
    {
        click (position);
        click (position);
    }

    /** A press, a vertical drag in small steps, and the release. */
    void drag (juce::Point<float> from, float dy, juce::ModifierKeys keys = {})
    {
        press (from, keys);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            dragTo (from.translated (0.0f, dy * (float) i / (float) steps), keys);
        release (from.translated (0.0f, dy), keys);
    }

    void wheel (juce::Point<float> position, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        juce::ModifierKeys::currentModifiers = {};
        if (auto* p = component.getPeer())
            p->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, nextTime(), details);
    }

private:
    juce::int64 nextTime()
    {
        // Far enough apart to count as separate events, close enough for a double-click.
        time += 30;
        *timeUsed = time;
        return time;
    }

    void send (juce::Point<float> position, juce::ModifierKeys keys)
    {
        lastPosition = position;
        juce::ModifierKeys::currentModifiers = keys;
        if (auto* p = component.getPeer())
            p->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, keys,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 nextTime());
        juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
    }

    juce::Component& component;
    juce::int64 time = 0;
    juce::int64* timeUsed = nullptr;
    juce::Point<float> lastPosition;
    bool buttonDown = false;
};
