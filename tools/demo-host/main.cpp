// kelvaro-demo [bundle.vst3] [output.wav]
//
// Loads an installed Kelvaro.vst3 through JUCE's VST3 hosting, plays a
// synthesised guitar phrase through it at a few pedal settings and writes the
// dry phrase followed by each rendering to one WAV file.

#include "DemoPhrase.h"
#include "DemoRenderer.h"
#include "LoggingXErrorHandler.h"
#include "Vst3BundleLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iomanip>
#include <iostream>

namespace
{
// The same rate and block size are used for hosting, synthesis, the gap length and the WAV header.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The silence between pieces in the output: 24000 samples at 48 kHz.
constexpr double gapSeconds = 0.5;

// Boost is on a 0 to 100 scale, which render divides by 100. The last entry repeats boost 90 with
// the pedal disengaged.
const DemoSetting settings[] {
    { 10.0f, true },
    { 50.0f, true },
    { 90.0f, true },
    { 90.0f, false },
};

struct Arguments
{
    // These defaults stand unless an argument replaces them.
    juce::File bundle = userVst3Folder().getChildFile ("Kelvaro.vst3");
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("kelvaro-demo.wav");
    bool help = false;
};

// Arguments are told apart by form alone. One ending in .wav is the output, and any other non-help
// argument is the bundle; a later one of the same kind replaces an earlier one.
Arguments parseArguments (int argc, char** argv)
{
    Arguments arguments;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "-h" || argument == "--help")
            arguments.help = true;
        else if (argument.endsWithIgnoreCase (".wav"))
            arguments.output = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        else
            arguments.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    return arguments;
}

void printLevels (const char* label, const SignalLevels& levels)
{
    // No newline is printed, so the in and out levels share one line.
    std::cout << "  " << label << " RMS " << std::setw (7) << levels.rmsDb << " dBFS, peak " << std::setw (7)
              << levels.peakDb << " dBFS";
}

void printPlugin (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    std::cout << "Plug-in:    " << description.name << " by " << description.manufacturerName << ", version "
              << description.version << " (" << description.pluginFormatName << ", " << description.category << ")\n"
              << "Buses:      " << plugin.getTotalNumInputChannels() << " in, " << plugin.getTotalNumOutputChannels()
              << " out\n"
              << "Latency:    " << plugin.getLatencySamples() << " samples at " << sampleRate << " Hz\n"
              << "Parameters:\n";

    for (auto* parameter : plugin.getParameters())
    {
        auto id = juce::String();

        // Only parameters of this hosted type expose a VST3 ID; for the others an empty ID is
        // printed.
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            id = withId->getParameterID();

        std::cout << "  " << parameter->getParameterIndex() << ": " << parameter->getName (100).paddedRight (' ', 14)
                  << " VST3 ID " << id.paddedRight (' ', 11) << " value " << parameter->getCurrentValueAsText()
                  << " (default " << parameter->getText (parameter->getDefaultValue(), 100) << ")\n";
    }
}

/** 32-bit float, so that a boosted rendering whose peaks pass 0 dBFS is kept whole. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // createOutputStream appends to an existing file, so the old one is deleted first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The stream is passed as a raw pointer while stream still owns it, so it is freed if no
    // writer is made.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          static_cast<unsigned int> (audio.getNumChannels()),
                                                                          32, {}, 0));

    if (writer == nullptr)
        return false;

    // Once the writer exists it owns the stream, so release it here to keep it from being deleted
    // twice. The writer finishes the file when it is destroyed at return.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void append (juce::AudioBuffer<float>& collected, const juce::AudioBuffer<float>& piece)
{
    // At 48 kHz this is 24000 samples.
    const auto gap = static_cast<int> (gapSeconds * sampleRate);
    // There is no gap before the first piece. For example, after a 240000-sample phrase, the next
    // piece starts at 264000.
    const auto start = collected.getNumSamples() + (collected.getNumSamples() > 0 ? gap : 0);
    // clearExtraSpace makes the new gap silent, and existing content is kept.
    collected.setSize (collected.getNumChannels(), start + piece.getNumSamples(), true, true);

    for (int c = 0; c < collected.getNumChannels(); ++c)
        collected.copyFrom (c, start, piece, std::min (c, piece.getNumChannels() - 1), 0, piece.getNumSamples());
}

int run (const Arguments& arguments)
{
    Vst3BundleLoader loader;
    juce::String error;
    auto plugin = loader.open (arguments.bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "kelvaro-demo: " << error << "\n";
        return 1;
    }

    // Buses are enabled before prepareToPlay, so the channel counts printed and used below are the
    // ones the plug-in was prepared with.
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    std::cout << std::fixed << std::setprecision (2) << "Bundle:     " << arguments.bundle.getFullPathName() << "\n";
    printPlugin (*plugin);

    DemoRenderer renderer (*plugin, sampleRate, blockSize);

    if (! renderer.isUsable())
    {
        std::cerr << "kelvaro-demo: the plug-in has no \"Boost\" or \"Engage\" parameter\n";
        return 1;
    }

    // The phrase has the input channel count, while collected has the output count; append maps
    // between the two.
    const auto phrase = makeDemoPhrase (sampleRate, plugin->getTotalNumInputChannels());
    const auto inputLevels = measureLevels (phrase);
    // Starts empty with the output channel count, so the first append adds the dry phrase with no
    // gap before it.
    juce::AudioBuffer<float> collected (plugin->getTotalNumOutputChannels(), 0);
    append (collected, phrase);

    std::cout << "Phrase:     " << phrase.getNumSamples() / sampleRate << " s synthesised guitar, "
              << phrase.getNumChannels() << " channel(s)\n";

    for (const auto& setting : settings)
    {
        // Each setting renders the same phrase. The plug-in keeps its state between renders, but
        // render's half second of silence comes first each time.
        const auto rendered = renderer.render (phrase, setting);
        std::cout << "boost " << std::setw (5) << setting.boost << (setting.engaged ? ", engaged:   " : ", disengaged:");
        printLevels ("in", inputLevels);
        std::cout << " |";
        printLevels ("out", measureLevels (rendered));
        std::cout << "\n";
        append (collected, rendered);
    }

    // All audio is already in collected, so the plug-in can be released before writing.
    plugin->releaseResources();

    if (! writeWav (arguments.output, collected))
    {
        std::cerr << "kelvaro-demo: could not write " << arguments.output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "Wrote " << arguments.output.getFullPathName() << ": dry phrase, then boost 10, 50, 90 engaged "
              << "and 90 disengaged, " << gapSeconds << " s apart, " << collected.getNumSamples() / sampleRate
              << " s at " << sampleRate << " Hz\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto arguments = parseArguments (argc, argv);

    // Help returns before JUCE starts or any bundle is loaded.
    if (arguments.help)
    {
        std::cout << "usage: kelvaro-demo [path/to/Kelvaro.vst3] [output.wav]\n"
                  << "default bundle: ~/.vst3/Kelvaro.vst3, default output: ./kelvaro-demo.wav\n";
        return 0;
    }

    // The handler goes in before JUCE's GUI setup, so X errors raised during that setup are logged
    // too.
    installLoggingXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return run (arguments);
}
