#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/** Reads the XML document out of a saved state chunk: the magic "VC2!", the
    text's length N (unsigned 32-bit, little-endian), N bytes of XML text and a
    zero byte.

    A host hands back whatever a project file holds, damaged or not, and JUCE's
    XML parser is not made for such input: it walks invalid UTF-8 past the end
    of its buffer, can loop for ever when that throws its character counts out
    of step, recurses once per nesting level, expands entities from a DOCTYPE
    and takes a document cut short inside the root's start tag as a complete
    root. So the text is checked first, in one pass without recursion, and only
    a complete, well-formed document within the limits below reaches the
    parser: valid UTF-8 without zero bytes; one root element, then nothing but
    white space, comments and processing instructions; end tags that match
    their start tags; attributes quoted, each name once per element; the five
    predefined entities and character references to code points 1 to 0x10FFFF,
    and no DOCTYPE. Closed comments are let through anywhere, closed CDATA
    sections inside the root, and closed processing instructions (the XML
    declaration is one) only before and after the root: inside an element,
    followed by text, one sends JUCE's parser into an endless loop.

    The limits stand far above anything the plug-in writes (about 300 bytes:
    a root with at most five attributes and four childless PARAM elements, two
    levels deep) and far below what would strain a host. */
class StateChunkReader
{
public:
    /** Why a chunk was refused, or that it was not. */
    enum class Verdict
    {
        accepted,
        badHeader,         // too short, wrong magic, or a length of 0 or with its top bit set
        cutShort,          // the length field promises more text than the chunk holds
        tooLarge,          // more text than maxTextBytes
        notUtf8,           // invalid UTF-8, or a zero byte inside the text
        malformed,         // not one complete, well-formed document of the shapes above
        tooDeep,           // elements nested more than maxDepth levels
        tooManyElements,   // more than maxElements elements
        tooManyAttributes, // an element with more than maxAttributesPerElement attributes
    };

    /** A preset name of a thousand characters, each written as a character
        reference, still needs under 10 kB. */
    static constexpr std::uint32_t maxTextBytes = 1u << 20;

    /** The parser, the element tree and the value tree recurse once per level,
        on whatever thread, with whatever stack, the host restores on. */
    static constexpr int maxDepth = 64;

    /** The value tree keeps what it is given; this bounds what one restore can cost. */
    static constexpr int maxElements = 1024;

    /** Property lookups are linear, so a tree's cost grows with the square of this. */
    static constexpr int maxAttributesPerElement = 256;

    static Verdict check (const void* chunk, int sizeInBytes);

    /** The checks on the text alone, after the header. */
    static Verdict checkText (const char* text, std::size_t numBytes);

    /** The chunk's document, or nullptr when check() refuses the chunk. */
    static std::unique_ptr<juce::XmlElement> read (const void* chunk, int sizeInBytes);
};
