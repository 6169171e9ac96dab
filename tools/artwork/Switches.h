#pragma once

#include <juce_graphics/juce_graphics.h>

// button-bypass-off.png (lit: the pedal is engaged) and button-bypass-on.png
// (dark: bypassed): the stomp switch with its halo light.
juce::Image drawFootswitch (bool lit);

// button-gain-on.png / button-gain-off.png: a small illuminated push button
// marked GAIN, at the given size.
juce::Image drawGainButton (bool lit, int width, int height);
