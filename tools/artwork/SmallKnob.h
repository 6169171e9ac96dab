#pragma once

#include <juce_graphics/juce_graphics.h>

// rotary-dial.png: the input and output gain knobs, pointer at 12 o'clock.
juce::Image drawSmallKnobDial();

// rotary.png: the steel collar each small knob sits in.
juce::Image drawSmallKnobBase();
