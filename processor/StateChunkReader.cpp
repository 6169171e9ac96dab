#include "StateChunkReader.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
    using Verdict = StateChunkReader::Verdict;

    constexpr std::uint32_t chunkMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int headerBytes = 8;

    bool isValidUtf8WithoutZeroBytes (const unsigned char* text, std::size_t numBytes)
    {
        for (std::size_t i = 0; i < numBytes;)
        {
            const auto lead = text[i];

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t continuationBytes = 0;
            std::uint32_t codePoint = 0, smallestForLength = 0;

            if ((lead & 0xe0) == 0xc0)
                continuationBytes = 1, codePoint = lead & 0x1fu, smallestForLength = 0x80;
            else if ((lead & 0xf0) == 0xe0)
                continuationBytes = 2, codePoint = lead & 0x0fu, smallestForLength = 0x800;
            else if ((lead & 0xf8) == 0xf0)
                continuationBytes = 3, codePoint = lead & 0x07u, smallestForLength = 0x10000;
            else
                return false;

            if (numBytes - i <= continuationBytes)
                return false;

            for (std::size_t k = 1; k <= continuationBytes; ++k)
            {
                const auto next = text[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            // Overlong forms, UTF-16 surrogates and code points beyond Unicode.
            if (codePoint < smallestForLength || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += continuationBytes + 1;
        }

        return true;
    }

    /** One forward pass over a text already known to be valid UTF-8. Bytes of
        multi-byte sequences are never taken for markup, so the scan can step
        through character data byte by byte. Open elements are kept on an
        explicit stack: nothing here recurses. */
    class DocumentScanner
    {
    public:
        DocumentScanner (const char* textIn, std::size_t numBytesIn) : text (textIn), numBytes (numBytesIn) {}

        Verdict scan()
        {
            if (! skipMisc() || ! at ('<') || ! isNameChar (peek (1)))
                return Verdict::malformed;

            for (;;)
            {
                if (at ('<'))
                {
                    const auto verdict = scanMarkup();

                    if (verdict != Verdict::accepted)
                        return verdict;

                    if (openElements.empty())
                        break;
                }
                else if (at ('&'))
                {
                    if (! skipReference())
                        return Verdict::malformed;
                }
                else if (pos < numBytes)
                {
                    ++pos;
                }
                else
                {
                    return Verdict::malformed; // the text ends inside an element
                }
            }

            return skipMisc() && pos == numBytes ? Verdict::accepted : Verdict::malformed;
        }

    private:
        struct Name
        {
            std::size_t start, length;
        };

        const char* text;
        std::size_t numBytes;
        std::size_t pos = 0;
        std::vector<Name> openElements;
        int elementCount = 0;

        char peek (std::size_t offset) const noexcept
        {
            return pos + offset < numBytes ? text[pos + offset] : '\0';
        }

        bool at (char c) const noexcept { return peek (0) == c; }

        bool at (const char* literal) const noexcept
        {
            const auto length = std::strlen (literal);
            return numBytes - pos >= length && std::memcmp (text + pos, literal, length) == 0;
        }

        bool atIgnoringCase (const char* lowerCaseLiteral) const noexcept
        {
            const auto length = std::strlen (lowerCaseLiteral);

            if (numBytes - pos < length)
                return false;

            for (std::size_t i = 0; i < length; ++i)
            {
                const auto c = text[pos + i];

                if ((c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c) != lowerCaseLiteral[i])
                    return false;
            }

            return true;
        }

        static int digitValue (char c, bool hex) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';

            if (hex && c >= 'a' && c <= 'f')
                return c - 'a' + 10;

            if (hex && c >= 'A' && c <= 'F')
                return c - 'A' + 10;

            return -1;
        }

        // The ASCII characters JUCE's parser takes into names.
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool skipSpace() noexcept
        {
            const auto start = pos;

            while (pos < numBytes && isSpace (text[pos]))
                ++pos;

            return pos != start;
        }

        Name readName() noexcept
        {
            const auto start = pos;

            while (pos < numBytes && isNameChar (text[pos]))
                ++pos;

            return { start, pos - start };
        }

        /** Skips an opener and everything up to and including its terminator. */
        bool skipPast (std::size_t openerLength, const char* terminator) noexcept
        {
            pos += openerLength;
            const auto terminatorLength = std::strlen (terminator);

            for (; pos + terminatorLength <= numBytes; ++pos)
            {
                if (std::memcmp (text + pos, terminator, terminatorLength) == 0)
                {
                    pos += terminatorLength;
                    return true;
                }
            }

            return false;
        }

        /** White space, comments and processing instructions, before and after the root. */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (at ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (at ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        Verdict scanMarkup()
        {
            if (at ("</"))
                return scanEndTag() ? Verdict::accepted : Verdict::malformed;

            if (at ("<!--"))
                return skipPast (4, "-->") ? Verdict::accepted : Verdict::malformed;

            if (at ("<![CDATA["))
                return skipPast (9, "]]>") ? Verdict::accepted : Verdict::malformed;

            // JUCE's parser skips a processing instruction inside an element,
            // then steps back to it when text follows, and never gets further.
            if (at ("<?"))
                return Verdict::malformed;

            return scanStartTag();
        }

        bool scanEndTag() noexcept
        {
            pos += 2;
            const auto name = readName();
            const auto& open = openElements.back();

            if (name.length != open.length || std::memcmp (text + name.start, text + open.start, name.length) != 0)
                return false;

            skipSpace();

            if (! at ('>'))
                return false;

            ++pos;
            openElements.pop_back();
            return true;
        }

        Verdict scanStartTag()
        {
            ++pos;
            const auto name = readName();

            if (name.length == 0)
                return Verdict::malformed; // "<!DOCTYPE", "<!" anything else, or a stray '<'

            if (++elementCount > StateChunkReader::maxElements)
                return Verdict::tooManyElements;

            if (static_cast<int> (openElements.size()) >= StateChunkReader::maxDepth)
                return Verdict::tooDeep;

            std::vector<Name> attributeNames;

            for (;;)
            {
                const auto spaced = skipSpace();

                if (at ("/>"))
                {
                    pos += 2;
                    return Verdict::accepted;
                }

                if (at ('>'))
                {
                    ++pos;
                    openElements.push_back (name);
                    return Verdict::accepted;
                }

                if (! spaced || ! isNameChar (peek (0)))
                    return Verdict::malformed;

                const auto attributeName = readName();

                for (const auto& other : attributeNames)
                    if (other.length == attributeName.length
                        && std::memcmp (text + other.start, text + attributeName.start, other.length) == 0)
                        return Verdict::malformed;

                if (static_cast<int> (attributeNames.size()) >= StateChunkReader::maxAttributesPerElement)
                    return Verdict::tooManyAttributes;

                attributeNames.push_back (attributeName);

                if (! skipAttributeValue())
                    return Verdict::malformed;
            }
        }

        /** Optional white space, '=', optional white space and a quoted value. */
        bool skipAttributeValue() noexcept
        {
            skipSpace();

            if (! at ('='))
                return false;

            ++pos;
            skipSpace();
            const auto quote = peek (0);

            if (quote != '"' && quote != '\'')
                return false;

            for (++pos; pos < numBytes;)
            {
                if (text[pos] == quote)
                {
                    ++pos;
                    return true;
                }

                if (text[pos] == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        /** One of the five predefined entities (JUCE ignores their letter case)
            or a character reference to a code point from 1 to 0x10FFFF, in at
            most the digits JUCE reads. JUCE would expand a larger one into
            bytes that are not UTF-8 and a zero one into a terminator. */
        bool skipReference() noexcept
        {
            ++pos;

            for (const auto* entity : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (atIgnoringCase (entity))
                {
                    pos += std::strlen (entity);
                    return true;
                }
            }

            if (! at ('#'))
                return false;

            ++pos;
            const auto hex = at ('x') || at ('X');

            if (hex)
                ++pos;

            const auto maxDigits = hex ? 8 : 12;
            std::uint32_t codePoint = 0;
            int digits = 0;

            for (; ! at (';'); ++pos, ++digits)
            {
                const auto digit = digitValue (peek (0), hex);

                if (digit < 0 || digits >= maxDigits)
                    return false;

                codePoint = codePoint * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit);

                if (codePoint > 0x10ffff)
                    return false;
            }

            ++pos;
            return digits > 0 && codePoint > 0;
        }
    };
}

StateChunkReader::Verdict StateChunkReader::checkText (const char* text, std::size_t numBytes)
{
    if (numBytes > maxTextBytes)
        return Verdict::tooLarge;

    if (! isValidUtf8WithoutZeroBytes (reinterpret_cast<const unsigned char*> (text), numBytes))
        return Verdict::notUtf8;

    return DocumentScanner (text, numBytes).scan();
}

StateChunkReader::Verdict StateChunkReader::check (const void* chunk, int sizeInBytes)
{
    if (chunk == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (chunk) != chunkMagic)
        return Verdict::badHeader;

    const auto textLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk, 4));

    if (textLength == 0 || textLength > 0x7fffffffu)
        return Verdict::badHeader;

    if (textLength > maxTextBytes)
        return Verdict::tooLarge;

    // A chunk cut short would otherwise be parsed from what is left of it.
    if (textLength > static_cast<std::uint32_t> (sizeInBytes - headerBytes))
        return Verdict::cutShort;

    return checkText (static_cast<const char*> (chunk) + headerBytes, textLength);
}

std::unique_ptr<juce::XmlElement> StateChunkReader::read (const void* chunk, int sizeInBytes)
{
    if (check (chunk, sizeInBytes) != Verdict::accepted)
        return {};

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk, 4)));
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk) + headerBytes, textLength));
}
