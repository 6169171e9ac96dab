#pragma once

#include <juce_graphics/juce_graphics.h>

// button-big-dial.png: the boost knob, pointer at 12 o'clock; the editor turns
// it about its centre and prints the caption and value on its face.
juce::Image drawBoostDial();

// button-big.png (and, lit from below, button-big-ir.png): the turned bezel
// the boost knob stands in.
juce::Image drawBoostPlate (bool infrared);
