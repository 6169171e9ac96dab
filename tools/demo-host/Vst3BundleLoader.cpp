/*
 * Holds a format manager with only the VST3 format. describe runs that format's scan on one bundle
 * path. open checks that the path is a directory, scans it and instantiates the first description
 * found, reporting failures through errorMessage.
 */
#include "Vst3BundleLoader.h"

Vst3BundleLoader::Vst3BundleLoader()
{
    formats.addFormat (new juce::VST3PluginFormat());
}

juce::OwnedArray<juce::PluginDescription> Vst3BundleLoader::describe (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;

    // Index 0 is the VST3 format added by the constructor.
    if (auto* format = formats.getFormat (0))
        format->findAllTypesForFile (found, bundle.getFullPathName());

    return found;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3BundleLoader::open (const juce::File& bundle, double sampleRate,
                                                                   int blockSize, juce::String& errorMessage)
{
    if (! bundle.isDirectory())
    {
        errorMessage = "no VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    const auto found = describe (bundle);

    if (found.isEmpty())
    {
        errorMessage = "the VST3 scan found no plug-in in " + bundle.getFullPathName();
        return nullptr;
    }

    // When a bundle holds several plug-ins, only the first description is used.
    return formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, errorMessage);
}

juce::File userVst3Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
}
