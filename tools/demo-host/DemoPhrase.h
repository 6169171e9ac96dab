#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of a plucked-guitar phrase (a picked E minor arpeggio, then two
    strummed chords), synthesised here so that the demo reads nothing from disk.
    Every channel carries the same signal, scaled to about -18 dBFS RMS, the
    level of a guitar DI track, with its peaks kept below -1 dBFS. */
juce::AudioBuffer<float> makeDemoPhrase (double sampleRate, int numChannels);
