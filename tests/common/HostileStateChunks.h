#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** State chunks as a damaged project or a careless tool could hand them to the
    plug-in, one per way of breaking the reader. Every one of them must be
    refused and leave the state as it was. Plain bytes, so that the processor's
    tests and the hosts' tests feed exactly the same input. */
namespace HostileStateChunks
{
struct Chunk
{
    std::string what;
    std::string bytes;
};

/** "VC2!", the little-endian length, the text and the zero byte, as the plug-in writes them. */
inline std::string withHeader (const std::string& text, std::uint32_t lengthField)
{
    std::string chunk ("VC2!");

    for (int shift = 0; shift < 32; shift += 8)
        chunk += static_cast<char> ((lengthField >> shift) & 0xffu);

    return chunk + text + '\0';
}

inline std::string withHeader (const std::string& text)
{
    return withHeader (text, static_cast<std::uint32_t> (text.size()));
}

inline std::string repeated (const std::string& piece, size_t count)
{
    std::string result;
    result.reserve (piece.size() * count);

    for (size_t i = 0; i < count; ++i)
        result += piece;

    return result;
}

inline std::string decodeBase64 (const std::string& encoded)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    std::uint32_t bits = 0;
    int bitCount = 0;

    for (const auto c : encoded)
    {
        const auto index = alphabet.find (c);

        if (index == std::string::npos)
            break;

        bits = (bits << 6) | static_cast<std::uint32_t> (index);
        bitCount += 6;

        if (bitCount >= 8)
        {
            bitCount -= 8;
            decoded += static_cast<char> ((bits >> bitCount) & 0xffu);
        }
    }

    return decoded;
}

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
const std::string rootStartTag = R"(<Dunmere presetName="Hostile" version="1.0.0">)";
const std::string params = R"(<PARAM id="boost" value="100.0"/><PARAM id="engaged" value="0.0"/>)"
                           R"(<PARAM id="input gain" value="12.0"/><PARAM id="output gain" value="-20.0"/>)";

/** A sound state unlike every chunk below, to restore before them: a hostile
    chunk that got through would show as a change from it. */
inline std::string knownState()
{
    return withHeader (declaration + R"(<Dunmere presetName="Known" version="1.0.0" size="1">)"
                       R"(<PARAM id="boost" value="20.0"/><PARAM id="engaged" value="1.0"/>)"
                       R"(<PARAM id="input gain" value="-6.0"/><PARAM id="output gain" value="10.0"/></Dunmere>)");
}

/** A document that would restore if its one fault were not there. */
inline std::string documentWith (const std::string& insideRoot)
{
    return declaration + rootStartTag + params + insideRoot + "</Dunmere>";
}

inline std::vector<Chunk> all()
{
    return {
        // Reported: JUCE's parser steps over the zero byte that ends a sequence cut short.
        { "text ending inside a UTF-8 sequence (13 bytes)",
          std::string ("\x56\x43\x32\x21\x04\x00\x00\x00\x3C\x44\x3E\xF4\x00", 13) },
        // Reported: froze the host's state thread for good.
        { "markup over broken UTF-8 that looped for ever (121 bytes)",
          decodeBase64 ("VkMyIXAAAAA8RHVubWVyZT48IVtDREFUQVt6egE8RHVudWVyZT48IVtDREFUQVt6el1dPjwhLS0gYyAtLT48P3p6XV0+PCEtLSBj"
                        "IC0tPjz29vb29vb29vb2P3BpIHg/PjwvRHVubWVyZV1dPjwhLS11bm1lcmU+AA==") },
        { "a lead byte without its continuation bytes inside a value",
          withHeader (declaration + "<Dunmere presetName=\"\xF4\" version=\"1.0.0\">" + params + "</Dunmere>") },
        { "an overlong encoding of '<'", withHeader (documentWith ("\xC0\xBC")) },
        // Reported: the parser and the value tree recurse once per level.
        { "40,000 nested elements",
          withHeader (documentWith (repeated ("<a>", 40000) + repeated ("</a>", 40000))) },
        // Reported: the lenient parser took these as a root without PARAMs and reset every parameter.
        { "cut after the root's tag name", withHeader (declaration + "<Dunmere") },
        { "cut inside the root's start tag", withHeader (declaration + R"(<Dunmere presetName="Hostile" )") },
        { "cut inside an attribute value", withHeader (declaration + R"(<Dunmere presetName="Hos)") },
        { "cut before the root's end tag", withHeader (declaration + rootStartTag + params) },
        { "a zero byte that hides the rest of the start tag",
          withHeader (declaration + std::string (R"(<Dunmere presetName="Hostile")") + '\0' + R"( version="1.0.0">)" + params
                      + "</Dunmere>") },
        { "a length field larger than the bytes present",
          withHeader (documentWith (""), static_cast<std::uint32_t> (documentWith ("").size() + 100)) },
        // Reported: 2 million junk elements (50 MB) took 1.1 GB and were saved again.
        { "more text than any state needs (1.2 MB of junk elements)",
          withHeader (documentWith (repeated ("<j/>", 300000))) },
        { "more elements than any state needs (5,000 junk elements)",
          withHeader (documentWith (repeated ("<j/>", 5000))) },
        { "an unterminated comment", withHeader (documentWith ("<!-- no end")) },
        { "an unterminated CDATA section", withHeader (documentWith ("<![CDATA[ no end")) },
        { "an unterminated processing instruction", withHeader (documentWith ("<?pi no end")) },
        // JUCE's parser skips the instruction, steps back to it for the text and loops for ever.
        { "a processing instruction followed by text inside the root", withHeader (documentWith ("<?pi?>text")) },
        { "a DOCTYPE declaring entities",
          withHeader (R"(<!DOCTYPE Dunmere [<!ENTITY e "&amp;x&amp;">]>)" + rootStartTag + params + "&e;</Dunmere>") },
        { "a character reference beyond Unicode", withHeader (documentWith ("&#x7FFFFFFF;")) },
        { "an end tag that closes another element", withHeader (documentWith ("<a></b>")) },
        { "markup after the root element", withHeader (documentWith ("") + "<Dunmere/>") },
        { "the same attribute twice",
          withHeader (declaration + R"(<Dunmere presetName="Hostile" presetName="Again">)" + params + "</Dunmere>") },
    };
}
/** A well-formed chunk that a restore accepts, with the "boost" it must give. */
struct AcceptedChunk
{
    std::string what;
    std::string bytes;
    float boost;
};

/** A chunk named "Accepted" whose "boost" PARAM carries the given attributes,
    its root the given extra attributes. */
inline std::string acceptedWith (const std::string& boostAttributes, const std::string& rootAttributes = {})
{
    return withHeader (declaration + R"(<Dunmere presetName="Accepted" version="1.0.0")" + rootAttributes + ">"
                       + "<PARAM id=\"boost\"" + boostAttributes + "/>"
                       + R"(<PARAM id="engaged" value="1.0"/><PARAM id="input gain" value="0.0"/>)"
                       + R"(<PARAM id="output gain" value="0.0"/></Dunmere>)");
}

inline std::string manyAttributes (int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += " a" + std::to_string (i) + "=\"1\"";

    return result;
}

/** Chunks that restore, although JUCE's own reading of them went wrong: a
    "base64:" attribute became a block of the size its text names (-1: a
    throw that took the host down; 300,000,000: 2.4 GB and a save the plug-in
    refused), long exponents overflowed its number reader, which also read
    what is no number at all, and a root at the attribute limit gained "size"
    on restore and was saved beyond that limit. Each must restore the "boost"
    given (its default where the value does not count) and save into a chunk
    that restores to the same. */
inline std::vector<AcceptedChunk> misreadByJuce()
{
    return {
        { "a base64: root attribute of size -1", acceptedWith (R"( value="20")", R"( base64:x="-1.")"), 20.0f },
        { "a base64: root attribute of 300,000,000 bytes", acceptedWith (R"( value="20")", R"( base64:x="300000000.")"), 20.0f },
        { "a base64: attribute on a PARAM", acceptedWith (R"( value="20" base64:value="300000000.")"), 20.0f },
        { "a root with as many attributes as the reader takes", acceptedWith (R"( value="20")", manyAttributes (254)), 20.0f },
        { "a PARAM with as many attributes as the reader takes and no value", acceptedWith (manyAttributes (255)), 50.0f },
        { "an exponent beyond 32 bits (infinite)", acceptedWith (R"( value="30e4294967296")"), 50.0f },
        { "a negative exponent beyond 32 bits (zero)", acceptedWith (R"( value="30e-4294967296")"), 0.0f },
        { "a hexadecimal number", acceptedWith (R"( value="0x10")"), 50.0f },
        { "a number followed by letters", acceptedWith (R"( value="0.5abc")"), 50.0f },
        { "an empty value", acceptedWith (R"( value="")"), 50.0f },
        { "a boolean", acceptedWith (R"( value="true")"), 50.0f },
        { "white space around a number", acceptedWith (R"( value=" 20")"), 50.0f },
    };
}
} // namespace HostileStateChunks
