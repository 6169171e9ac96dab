/*
 * Validates a saved state chunk and extracts the outline of its XML document in one forward pass.
 * checkHeader() reads the magic and the length field and bounds the text by the chunk's size.
 * scanText() then caps the size, checks the UTF-8 and hands the text to a DocumentScanner, whose
 * scan() walks the markup with an explicit stack of open element names. check() stops at the
 * verdict, while read() runs the same two steps and moves the scanner's outline out only when both
 * accept. Attribute values are decoded only after skipAttributeValue() has proved them, so
 * decodeQuotedValue() can skip its own checks.
 */
#include "StateChunkReader.h"

#include "AsciiText.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
    using Verdict = StateChunkReader::Verdict;

    constexpr std::uint32_t chunkMagic = 0x21324356; // "VC2!" read little-endian
    // The magic and the 32-bit length field come before the text, so check() and read() both start
    // the text this many bytes into the chunk.
    constexpr int headerBytes = 8;

    // Decodes each multi-byte sequence in full, so overlong forms and out-of-range code points are
    // refused along with malformed bytes. A zero byte is refused too, which is what lets the
    // scanner use '\0' to mean the end of the text.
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

            // The lead byte sets the length of the sequence and the smallest code point that
            // length may encode. A stray continuation byte (0x80 to 0xBF) and any byte from 0xF8
            // upward fall through to the final else.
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

            // The lead byte and all its continuation bytes must lie inside the text. A two-byte
            // lead as the last byte leaves numBytes - i = 1, which is not more than 1, so it is
            // refused before text[i + 1] is read.
            if (numBytes - i <= continuationBytes)
                return false;

            for (std::size_t k = 1; k <= continuationBytes; ++k)
            {
                const auto next = text[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and so
                // accepted. C0 80 gives 0, which is below 0x80 and refused as overlong.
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

        /** The root and its children, once scan() has accepted the document. */
        StateChunkReader::Document takeOutline() { return std::move (outline); }

        // The root must be the first markup after any leading comments and processing
        // instructions, and a name character must follow its '<'. So text, an end tag, CDATA or a
        // DOCTYPE before it is malformed. The loop stops as soon as the stack is empty again.
        // After that only white space, comments and processing instructions may follow, up to the
        // last byte.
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

                    // A self-closing root never enters the stack, so it ends the loop here right
                    // after its tag.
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
                    // Character data between tags is passed byte by byte; only '<' and '&' need
                    // handling in it.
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
        // Index of the next unread byte, kept at most numBytes. The subtractions in at() and in
        // the at-end checks rely on that.
        std::size_t pos = 0;
        // The elements opened and not yet closed, innermost last; its size is the current depth.
        std::vector<Name> openElements;
        // Counts every start tag, whether or not it has closed yet, to enforce maxElements.
        int elementCount = 0;
        StateChunkReader::Document outline;

        // Past the end it answers '\0', which no accepted text contains. A test for any real
        // character therefore just fails there, and nothing is read beyond the buffer.
        char peek (std::size_t offset) const noexcept
        {
            return pos + offset < numBytes ? text[pos + offset] : '\0';
        }

        bool at (char c) const noexcept { return peek (0) == c; }

        bool at (const char* literal) const noexcept
        {
            const auto length = std::strlen (literal);
            // The remaining length is compared first, so memcmp never reads past the end.
            return numBytes - pos >= length && std::memcmp (text + pos, literal, length) == 0;
        }

        bool atIgnoringCase (const char* lowerCaseLiteral) const noexcept
        {
            return AsciiText::startsWithIgnoringCase ({ text + pos, numBytes - pos }, lowerCaseLiteral);
        }

        // Answers -1 for a character that is not a digit in the chosen base. skipReference()
        // refuses the reference on that answer, so decodeQuotedValue() only ever meets real
        // digits.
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

        std::string textOf (Name name) const { return { text + name.start, name.length }; }

        // Only called with code points that skipReference() accepted (1 to 0x10FFFF, no
        // surrogates), so four bytes always suffice. Example: 0xE9 is below 0x800 and becomes 0xC3
        // 0xA9.
        static void appendUtf8 (std::string& out, std::uint32_t codePoint)
        {
            const auto byte = [&] (std::uint32_t value) { out += static_cast<char> (value); };

            if (codePoint < 0x80)
                byte (codePoint);
            else if (codePoint < 0x800)
                byte (0xc0 | (codePoint >> 6)), byte (0x80 | (codePoint & 0x3f));
            else if (codePoint < 0x10000)
                byte (0xe0 | (codePoint >> 12)), byte (0x80 | ((codePoint >> 6) & 0x3f)), byte (0x80 | (codePoint & 0x3f));
            else
                byte (0xf0 | (codePoint >> 18)), byte (0x80 | ((codePoint >> 12) & 0x3f)),
                    byte (0x80 | ((codePoint >> 6) & 0x3f)), byte (0x80 | (codePoint & 0x3f));
        }

        /** The value of an attribute that skipAttributeValue() has already
            checked, from its opening quote to just past its closing one, with
            its references resolved. */
        std::string decodeQuotedValue (std::size_t openingQuote, std::size_t end) const
        {
            std::string value;
            // The quotes take two of the end - openingQuote bytes, so for 'ab' starting at 10 with
            // end 14 this reserves 2. References only shrink the text, so this is always enough.
            value.reserve (end - openingQuote - 2);

            for (auto i = openingQuote + 1; i + 1 < end;)
            {
                if (text[i] != '&')
                {
                    value += text[i++];
                    continue;
                }

                // The scan proved that every '&' here starts a non-empty reference closed by ';'
                // inside the value, so memchr always finds one.
                const auto semicolon = static_cast<const char*> (std::memchr (text + i, ';', end - i)) - text;
                const std::string_view reference (text + i + 1, static_cast<std::size_t> (semicolon) - i - 1);
                i = static_cast<std::size_t> (semicolon) + 1;

                if (reference[0] == '#')
                {
                    const auto hex = reference.size() > 1 && (reference[1] == 'x' || reference[1] == 'X');
                    std::uint32_t codePoint = 0;

                    // skipReference() already checked and bounded these digits, so this cannot
                    // overflow. Example: "#x41" gives 0x41, appended as 'A'.
                    for (auto digit : reference.substr (hex ? 2 : 1))
                        codePoint = codePoint * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digitValue (digit, hex));

                    appendUtf8 (value, codePoint);
                    continue;
                }

                // The five predefined entities, in any letter case, as the scan let them through.
                static constexpr std::pair<const char*, char> entities[] = {
                    { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' }
                };

                // Exactly one entry matches, since the scan let only these five names through.
                for (const auto& [name, character] : entities)
                    if (AsciiText::equalsIgnoringCase (reference, name))
                        value += character;
            }

            return value;
        }

        // Reports whether anything was skipped. scanStartTag() needs this, because an attribute
        // must be set off by white space from what precedes it.
        bool skipSpace() noexcept
        {
            const auto start = pos;

            while (pos < numBytes && isSpace (text[pos]))
                ++pos;

            return pos != start;
        }

        // A name of length 0 means the next byte is not a name character; callers test for that.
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
            // Fails when no terminator follows the opener, as in "<!-- a --", and the caller then
            // refuses the whole document.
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
            // Loops because any number of comments and processing instructions may follow one
            // another. It fails only on one that is never closed.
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

        // Order matters: "</" and the "<!" forms are tested before a start tag. Otherwise
        // scanStartTag() would read their '/' or '!' as an empty name.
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
            // Only reached while the root is still open, because scan() leaves its loop once the
            // stack empties, so back() always exists. The name must match byte for byte, case
            // included. White space may come before '>' but not before the name, so "</ a>" is
            // refused.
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

        // The limits are checked before anything is kept. The element count covers every start tag
        // in the document. The depth check refuses a start tag when maxDepth elements are already
        // open, so with 64 open the next one returns tooDeep.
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

            // Only the root and its children are handed on.
            StateChunkReader::Element* kept = nullptr;

            // The root goes to outline.root and each element one level below it to a new entry of
            // children. Deeper elements leave kept null and are scanned without being stored. The
            // pointer into children is used only while this tag is read, before a later
            // emplace_back could move it.
            if (openElements.empty())
                kept = &outline.root;
            else if (openElements.size() == 1)
                kept = &outline.children.emplace_back();

            if (kept != nullptr)
                kept->tag = textOf (name);

            for (;;)
            {
                const auto spaced = skipSpace();

                // A self-closing tag is never pushed, so it needs no end tag and adds nothing to
                // the depth.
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

                // Attributes must follow white space, so "<a b='1'c='2'>" is malformed at c.
                if (! spaced || ! isNameChar (peek (0)))
                    return Verdict::malformed;

                const auto attributeName = readName();

                // Names are compared byte for byte, so names that differ only in letter case count
                // as different.
                for (const auto& other : attributeNames)
                    if (other.length == attributeName.length
                        && std::memcmp (text + other.start, text + attributeName.start, other.length) == 0)
                        return Verdict::malformed;

                // Checked before the new name is added, so the 257th attribute of one element
                // returns tooManyAttributes.
                if (static_cast<int> (attributeNames.size()) >= StateChunkReader::maxAttributesPerElement)
                    return Verdict::tooManyAttributes;

                attributeNames.push_back (attributeName);
                std::size_t openingQuote = 0;

                if (! skipAttributeValue (openingQuote))
                    return Verdict::malformed;

                // pos is now just past the closing quote, which is the end that
                // decodeQuotedValue() expects.
                if (kept != nullptr)
                    kept->attributes.emplace_back (textOf (attributeName), decodeQuotedValue (openingQuote, pos));
            }
        }

        /** Optional white space, '=', optional white space and a quoted value. */
        bool skipAttributeValue (std::size_t& openingQuote) noexcept
        {
            // Inside the quotes only '&' is checked, and each one must start a valid reference.
            // The value ends at the next quote of the kind that opened it, so a double-quoted
            // value may hold single quotes. It fails when the text ends first.
            skipSpace();

            if (! at ('='))
                return false;

            ++pos;
            skipSpace();
            const auto quote = peek (0);

            if (quote != '"' && quote != '\'')
                return false;

            openingQuote = pos;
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

        /** One of the five predefined entities (in any letter case, as JUCE's
            parser has always read them) or a character reference to a code
            point from 1 to 0x10FFFF that is not a UTF-16 surrogate, in at most
            the digits JUCE's parser reads: what saved states hold stays
            readable, and no reference can stand for bytes that are not UTF-8
            or for a terminator. */
        bool skipReference() noexcept
        {
            // Entered on the '&'. Entity names are matched ignoring case, so "&AMP;" passes. A
            // numeric reference reads digits up to ';' and fails on any other byte, including the
            // end of the text, where peek() answers '\0'.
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

            // The digit caps also bound leading zeros: "&#x00000041;" has eight hex digits and
            // passes, and one more zero fails.
            const auto maxDigits = hex ? 8 : 12;
            std::uint32_t codePoint = 0;
            int digits = 0;

            for (; ! at (';'); ++pos, ++digits)
            {
                const auto digit = digitValue (peek (0), hex);

                if (digit < 0 || digits >= maxDigits)
                    return false;

                codePoint = codePoint * (hex ? 16u : 10u) + static_cast<std::uint32_t> (digit);

                // Checked after every digit, so codePoint is at most 0x10FFFF before the next
                // multiply and the uint32_t can never wrap.
                if (codePoint > 0x10ffff)
                    return false;
            }

            ++pos;
            // Refuses "&#;" (no digits), "&#0;" (whose decoded value would be a zero byte) and
            // surrogates such as "&#xD800;".
            return digits > 0 && codePoint > 0 && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
        }
    };
}

namespace
{
    /** The checks on the text alone; the outline goes to `outline` when one is asked for. */
    Verdict scanText (const char* text, std::size_t numBytes, StateChunkReader::Document* outline)
    {
        // The size is checked before any pass over the text, and the UTF-8 before the scanner,
        // which relies on there being no zero bytes. The outline is filled only when the scan
        // accepts.
        if (numBytes > StateChunkReader::maxTextBytes)
            return Verdict::tooLarge;

        if (! isValidUtf8WithoutZeroBytes (reinterpret_cast<const unsigned char*> (text), numBytes))
            return Verdict::notUtf8;

        DocumentScanner scanner (text, numBytes);
        const auto verdict = scanner.scan();

        if (verdict == Verdict::accepted && outline != nullptr)
            *outline = scanner.takeOutline();

        return verdict;
    }

    /** The checks on the header; on success `textLength` is the length of the text behind it. */
    Verdict checkHeader (const void* chunk, int sizeInBytes, std::uint32_t& textLength)
    {
        // sizeInBytes must exceed headerBytes, so both header fields lie inside the chunk and at
        // least one byte follows them.
        if (chunk == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (chunk) != chunkMagic)
            return Verdict::badHeader;

        textLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk, 4));

        // A length with its top bit set counts as a damaged header rather than as tooLarge.
        if (textLength == 0 || textLength > 0x7fffffffu)
            return Verdict::badHeader;

        if (textLength > StateChunkReader::maxTextBytes)
            return Verdict::tooLarge;

        // A chunk cut short would otherwise be read from what is left of it.
        if (textLength > static_cast<std::uint32_t> (sizeInBytes - headerBytes))
            return Verdict::cutShort;

        // Example: a 100-byte chunk leaves 92 bytes after the header, so a length of 95 is
        // cutShort and 92 or less passes. Bytes beyond the length are never scanned.
        return Verdict::accepted;
    }
}

// Scans a bare text without a header and discards the outline.
StateChunkReader::Verdict StateChunkReader::checkText (const char* text, std::size_t numBytes)
{
    return scanText (text, numBytes, nullptr);
}

// Returns the first refusal; a header verdict stops before the text is looked at.
StateChunkReader::Verdict StateChunkReader::check (const void* chunk, int sizeInBytes)
{
    std::uint32_t textLength = 0;
    const auto verdict = checkHeader (chunk, sizeInBytes, textLength);

    if (verdict != Verdict::accepted)
        return verdict;

    return checkText (static_cast<const char*> (chunk) + headerBytes, textLength);
}

// Runs the same checks as check(). Any refusal, whatever its verdict, yields nullopt, and the
// outline is filled only by an accepted scan.
std::optional<StateChunkReader::Document> StateChunkReader::read (const void* chunk, int sizeInBytes)
{
    std::uint32_t textLength = 0;
    Document outline;

    if (checkHeader (chunk, sizeInBytes, textLength) != Verdict::accepted
        || scanText (static_cast<const char*> (chunk) + headerBytes, textLength, &outline) != Verdict::accepted)
        return std::nullopt;

    return outline;
}

// Exact, case-sensitive match on the first attribute of that name. In an accepted document an
// element holds each name only once. The pointer is valid while this element lives.
const std::string* StateChunkReader::Element::findAttribute (std::string_view name) const noexcept
{
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == name)
            return &value;

    return nullptr;
}
