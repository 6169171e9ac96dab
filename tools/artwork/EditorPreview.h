#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// A rough stand-in for the editor at scale 1, composed from the rendered
// images with the knobs at the given proportions (0 to 1), so the artwork can
// be judged in place. Not shipped; the editor draws the real thing.
juce::Image composeEditorPreview (const std::map<juce::String, juce::Image>& images,
                                  float boost, float input, float output, bool engaged);

// The small images side by side at four times their size.
juce::Image composeDetailSheet (const std::map<juce::String, juce::Image>& images);
