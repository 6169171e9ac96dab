/*
 * Parses the component state that the VST3 wrapper saves. findProcessorChunk checks the "VC2!"
 * header, reads the little-endian text length and returns the XML that follows it, or a problem
 * text when the layout does not fit. parameterValuesIn then pulls each PARAM id and value out of
 * that XML.
 */
#include "ChunkText.h"

#include <cstdint>
#include <regex>

ProcessorChunk findProcessorChunk (const std::string& state)
{
    ProcessorChunk chunk;

    // Nine bytes is the shortest possible state: four magic bytes, four length bytes and the
    // closing zero, with an empty text between them.
    if (state.size() < 9 || state.compare (0, 4, "VC2!") != 0)
    {
        chunk.problem = "the state does not begin with VC2!";
        return chunk;
    }

    std::uint32_t length = 0;

    // Goes through bytes 7 down to 4, so byte 4 ends up as the lowest byte. For example, the bytes
    // 10 00 00 00 give a length of 16.
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char> (state[4 + static_cast<size_t> (i)]);

    // The text starts at offset 8 and needs one more byte after it for the zero, so 8 + N + 1
    // bytes must be present.
    if (8u + length + 1u > state.size())
    {
        chunk.problem = "the text length runs past the end of the state";
        return chunk;
    }

    if (state[8 + length] != '\0')
    {
        chunk.problem = "the text is not followed by a zero byte";
        return chunk;
    }

    chunk.xml = state.substr (8, length);
    chunk.valid = true;
    return chunk;
}

std::map<std::string, double> parameterValuesIn (const std::string& xml)
{
    // Matches only self-closing PARAM elements that have id before value. The regex is built once,
    // on the first call.
    static const std::regex param (R"re(<PARAM id="([^"]*)" value="([^"]*)"\s*/>)re");
    std::map<std::string, double> values;

    for (std::sregex_iterator it (xml.begin(), xml.end(), param), end; it != end; ++it)
        values[(*it)[1].str()] = std::stod ((*it)[2].str());

    return values;
}
