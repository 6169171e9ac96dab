#pragma once

#include <juce_graphics/juce_graphics.h>

// The small round buttons at the foot of the window; hover lights the symbol.
juce::Image drawResizeIcon (bool hover);         // resize.png, resize-hover.png
juce::Image drawSettingsGearIcon (bool hover);   // settings-gear.png, settings-gear-hover.png
juce::Image drawTunerIcon (bool hover);          // tuner.png, tuner-hover.png
