#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** Reads the XML document out of a saved state chunk: the magic "VC2!", the
    text's length N (unsigned 32-bit, little-endian), N bytes of XML text and a
    zero byte.

    A host hands back whatever a project file holds, damaged or not, and JUCE's
    XML parser is not made for such input: it walks invalid UTF-8 past the end
    of its buffer, can loop for ever, recurses once per nesting level, expands
    entities from a DOCTYPE, takes a document cut short as a complete root, and
    its value trees turn a "base64:" attribute into a block of whatever size
    the attribute's text names. So this reader reads the chunk itself, in one
    pass without recursion, and JUCE's parser never sees it.

    It accepts a complete, well-formed document within the limits below: valid
    UTF-8 without zero bytes; one root element, then nothing but white space,
    comments and processing instructions; end tags that match their start
    tags; attributes quoted, each name once per element; the five predefined
    entities and character references to code points 1 to 0x10FFFF other than
    UTF-16 surrogates, and no DOCTYPE. Closed comments are let through
    anywhere, closed CDATA sections inside the root, and closed processing
    instructions (the XML declaration is one) before and after the root only,
    as the shapes that JUCE's writer and its parser have in common.

    What it hands on is the outline of an accepted document: the root element
    and its children, each with its tag and its attributes, values decoded.
    Deeper elements and text are checked and left out.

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

    /** An element of an accepted document, its attribute values with their
        references resolved, in document order. */
    struct Element
    {
        std::string tag;
        std::vector<std::pair<std::string, std::string>> attributes;

        /** The value of the attribute of that name, or null. */
        const std::string* findAttribute (std::string_view name) const noexcept;
    };

    struct Document
    {
        Element root;
        std::vector<Element> children; // the root's child elements, in document order
    };

    static Verdict check (const void* chunk, int sizeInBytes);

    /** The checks on the text alone, after the header. */
    static Verdict checkText (const char* text, std::size_t numBytes);

    /** The outline of the chunk's document, or nothing when check() refuses the chunk. */
    static std::optional<Document> read (const void* chunk, int sizeInBytes);
};
