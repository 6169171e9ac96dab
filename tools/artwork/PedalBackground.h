#pragma once

#include <juce_graphics/juce_graphics.h>

// background.png: the painted enclosure seen from above, with everything that
// is printed on it; the controls are drawn by the editor on top.
juce::Image drawPedalBackground();

// bg-light.png: a transparent layer of the light the pedal's lamps throw on
// the enclosure when it is engaged.
juce::Image drawBackgroundLight();
