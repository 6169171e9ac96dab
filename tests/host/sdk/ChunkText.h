#pragma once

#include <map>
#include <string>

/** The processor's own chunk at the front of the component state that JUCE's
    VST3 wrapper writes: "VC2!", a 32-bit little-endian text length N, N bytes
    of XML and a zero byte. The wrapper appends its private data behind it. */
struct ProcessorChunk
{
    bool valid = false;
    std::string problem;
    std::string xml;
};

ProcessorChunk findProcessorChunk (const std::string& componentState);

/** The value attribute of every PARAM element, keyed by its id. */
std::map<std::string, double> parameterValuesIn (const std::string& xml);
