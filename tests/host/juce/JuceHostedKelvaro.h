#pragma once

#include "Vst3BundleLoader.h"

#include <gtest/gtest.h>

/** The built bundle, or the one named by KELVARO_VST3_BUNDLE. */
juce::File builtKelvaroBundle();

/** A fresh instance opened through JUCE's VST3 hosting and prepared for the
    given rate and block size; the calling test fails when there is none. */
std::unique_ptr<juce::AudioPluginInstance> openPreparedKelvaro (double sampleRate = 48000.0, int blockSize = 512);

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

/** Renders numBlocks blocks of a -18 dBFS 220 Hz tone on every input channel and
    returns the RMS of the last half of them. */
double renderToneRms (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks);
