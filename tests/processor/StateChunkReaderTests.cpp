/*
 * Tests StateChunkReader, which inspects a saved state chunk (an 8-byte header followed by XML
 * text) before any parser sees it and returns a Verdict that either accepts the chunk or names a
 * reason for refusing it. check takes the whole chunk with its header, and checkText takes the
 * bare text. read returns an outline of the root and its direct children, and gives nothing for a
 * refused chunk. The helpers place content inside the same declaration and root element the
 * plug-in writes, so each limit case differs from a real document only in the part under test.
 */
#include "StateChunkReader.h"

#include "../common/HostileStateChunks.h"

#include <gtest/gtest.h>

using Verdict = StateChunkReader::Verdict;
using HostileStateChunks::repeated;

namespace
{
    // Takes std::string so that text holding zero bytes is passed by its full size and not cut at
    // the first zero; the notUtf8 case with a trailing zero byte relies on this.
    Verdict checkText (const std::string& text)
    {
        return StateChunkReader::checkText (text.data(), text.size());
    }

    std::string document (const std::string& insideRoot)
    {
        // Wraps the content in the shared declaration and a Dunmere root, so the root adds one
        // level and one element to every limit count below.
        return HostileStateChunks::declaration + R"(<Dunmere presetName="Default" version="1.0.0">)" + insideRoot
               + "</Dunmere>";
    }

    // Builds levels opening tags followed by as many closing ones; for example, nested (2) gives
    // "<a><a></a></a>", which is two levels below the root.
    std::string nested (int levels)
    {
        return repeated ("<a>", static_cast<size_t> (levels)) + repeated ("</a>", static_cast<size_t> (levels));
    }

    // Produces count attributes with empty values and names that differ by index, so no name
    // repeats; for example, attributes (2) gives ` a0="" a1=""`.
    std::string attributes (int count)
    {
        std::string result;

        for (int i = 0; i < count; ++i)
            result += " a" + std::to_string (i) + "=\"\"";

        return result;
    }
}

// Every chunk of the hostile table is turned away here, before the parser,
// and not by luck further on.
TEST (StateChunkReader, RefusesEveryHostileChunkItself)
{
    // Each entry's description goes into the failure message so that a chunk which gets through
    // can be named; the size is cast because check takes an int length.
    for (const auto& chunk : HostileStateChunks::all())
        EXPECT_NE (StateChunkReader::check (chunk.bytes.data(), static_cast<int> (chunk.bytes.size())), Verdict::accepted)
            << chunk.what;
}

TEST (StateChunkReader, LimitsStandWhereTheyAreDocumented)
{
    // The root is one level and one element of its own.
    const auto deepest = StateChunkReader::maxDepth - 1;
    const auto mostChildren = StateChunkReader::maxElements - 1;
    // Pads with spaces after the closing root tag until the total is maxTextBytes plus extraBytes.
    // The pad is the limit minus the document's length, so extraBytes 0 lands exactly on the limit
    // and 1 lands one byte past it. The document must be shorter than the limit, because the
    // size_t subtraction would otherwise wrap.
    const auto documentOfMaxSize = [] (int extraBytes)
    {
        const auto text = document ("");
        return text + std::string (StateChunkReader::maxTextBytes - text.size() + static_cast<size_t> (extraBytes), ' ');
    };

    struct Case
    {
        const char* what;
        std::string text;
        Verdict verdict;
    };

    // Each limit appears twice, once at its edge and once one step past it, and the refused case
    // must give that limit's own verdict and not just malformed.
    const Case cases[] = {
        { "deepest nesting", document (nested (deepest)), Verdict::accepted },
        { "one level deeper", document (nested (deepest + 1)), Verdict::tooDeep },
        { "most elements", document (repeated ("<j/>", static_cast<size_t> (mostChildren))), Verdict::accepted },
        { "one element more", document (repeated ("<j/>", static_cast<size_t> (mostChildren + 1))), Verdict::tooManyElements },
        { "most attributes", document ("<j" + attributes (StateChunkReader::maxAttributesPerElement) + "/>"), Verdict::accepted },
        { "one attribute more", document ("<j" + attributes (StateChunkReader::maxAttributesPerElement + 1) + "/>"),
          Verdict::tooManyAttributes },
        { "largest text", documentOfMaxSize (0), Verdict::accepted },
        { "one byte more", documentOfMaxSize (1), Verdict::tooLarge },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkText (c.text), c.verdict) << c.what;
}

// What JUCE's writer produces, and what else a well-formed document may hold
// that the parser reads without harm, gets through.
TEST (StateChunkReader, AcceptsWellFormedDocuments)
{
    // In order, the cases cover the writer's own form, a root with no declaration, and surrounding
    // whitespace with apostrophes and spaces around "=". They go on to named references, the
    // uppercase &AMP;, and decimal and hexadecimal references up to 1114111. Then come comments
    // and CDATA inside the root, comments and processing instructions before and after it
    // (including a declaration that is not first), and multibyte UTF-8 in a value.
    const std::string cases[] = {
        document (R"(<PARAM id="boost" value="50.0"/>)"),
        R"(<Dunmere presetName="Default"/>)",
        " \r\n\t<Dunmere\n presetName = 'a &quot;quoted&quot; name' >text &amp; more</Dunmere >\n",
        document (R"(<PARAM id="x" value="&lt;&gt;&amp;&quot;&apos;&AMP;&#10;&#13;&#1;&#233;&#128512;&#x1F600;&#1114111;"/>)"),
        document ("<!-- a comment -->text<![CDATA[ <not markup> ]]>more text"),
        "<!-- before --><?xml version=\"1.0\"?><Dunmere/><!-- after --><?after?> ",
        document ("<PARAM id=\"name\" value=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"/>"),
    };

    for (const auto& text : cases)
        EXPECT_EQ (checkText (text), Verdict::accepted) << text;
}

TEST (StateChunkReader, RefusesEachMalformedShape)
{
    struct Case
    {
        std::string text;
        Verdict verdict;
    };

    // The malformed cases cover empty and blank text, text before the root, a byte order mark, and
    // unterminated or mismatched tags. They also cover attribute syntax errors and references that
    // are unknown, unterminated, empty, zero, above 0x10FFFF, not all digits, too long, or in the
    // surrogate range. The rest are a bare ampersand, a DOCTYPE anywhere, trailing text or an
    // unterminated comment after the root, and a processing instruction inside it. Byte-level
    // faults, including a zero byte, give notUtf8 instead.
    const Case cases[] = {
        { "", Verdict::malformed },
        { "   ", Verdict::malformed },
        { "text before <Dunmere/>", Verdict::malformed },
        { "\xEF\xBB\xBF<Dunmere/>", Verdict::malformed }, // a byte order mark is refused today too
        { "<Dunmere", Verdict::malformed },
        { "<Dunmere/", Verdict::malformed },
        { "<Dunmere>", Verdict::malformed },
        { "<Dunmere></Dunmer>", Verdict::malformed },
        { "<Dunmere></Dunmere", Verdict::malformed },
        { "<Dunmere a=\"1\"b=\"2\"/>", Verdict::malformed },
        { "<Dunmere a=1/>", Verdict::malformed },
        { "<Dunmere a/>", Verdict::malformed },
        { "<Dunmere a=\"1/>", Verdict::malformed },
        { "< Dunmere/>", Verdict::malformed },
        { "<Dunmere a=\"&unknown;\"/>", Verdict::malformed },
        { "<Dunmere a=\"&amp\"/>", Verdict::malformed },
        { "<Dunmere a=\"&#;\"/>", Verdict::malformed },
        { "<Dunmere a=\"&#0;\"/>", Verdict::malformed },
        { "<Dunmere a=\"&#x110000;\"/>", Verdict::malformed },
        { "<Dunmere a=\"&#12a;\"/>", Verdict::malformed },
        { "<Dunmere a=\"&#0000000000065;\"/>", Verdict::malformed }, // more digits than JUCE reads
        { "<Dunmere a=\"&#xD800;\"/>", Verdict::malformed },          // a reference to a UTF-16 surrogate
        { "<Dunmere a=\"&#57343;\"/>", Verdict::malformed },
        { "<Dunmere>&</Dunmere>", Verdict::malformed },
        { "<Dunmere><!DOCTYPE x></Dunmere>", Verdict::malformed },
        { "<!DOCTYPE Dunmere><Dunmere/>", Verdict::malformed },
        { "<Dunmere/>trailing text", Verdict::malformed },
        { "<Dunmere/><!-- unterminated", Verdict::malformed },
        { "<Dunmere><?pi?>text</Dunmere>", Verdict::malformed }, // looped for ever in JUCE's parser
        { std::string ("<Dunmere/>\0", 11), Verdict::notUtf8 },
        { "<Dunmere a=\"\x80\"/>", Verdict::notUtf8 },
        { "<Dunmere a=\"\xED\xA0\x80\"/>", Verdict::notUtf8 },     // a UTF-16 surrogate
        { "<Dunmere a=\"\xF4\x90\x80\x80\"/>", Verdict::notUtf8 }, // beyond U+10FFFF
        { "<Dunmere a=\"\xE0\x80\xBC\"/>", Verdict::notUtf8 },     // overlong
        { "<Dunmere a=\"\xFF\"/>", Verdict::notUtf8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkText (c.text), c.verdict) << c.text;
}

// The outline holds the root and its children with their attribute values as
// they read, references resolved; deeper elements and text are left out.
TEST (StateChunkReader, OutlineHoldsTheRootAndItsChildrenWithValuesDecoded)
{
    // The root's value sits in apostrophes so it can hold a raw quotation mark next to references.
    // The root's content includes text, a nested element, a comment and CDATA, and the outline
    // must show none of them.
    const auto chunk = HostileStateChunks::withHeader (
        "<?xml version=\"1.0\"?><Dunmere presetName='&lt;&AMP;&quot;&apos;&gt; &#233;&#x1F600;\"' base64:x=\"-1.\">"
        "text<PARAM id=\"boost\" value=\"12.5\"><deeper id=\"no\"/></PARAM><!-- c --><![CDATA[<x/>]]>"
        "<other/></Dunmere>");

    // read gives an empty optional for a refused chunk; this chunk must be accepted.
    const auto document = StateChunkReader::read (chunk.data(), static_cast<int> (chunk.size()));
    ASSERT_TRUE (document.has_value());

    EXPECT_EQ (document->root.tag, "Dunmere");
    ASSERT_EQ (document->root.attributes.size(), 2u);
    // References are resolved to their UTF-8 bytes, and the raw quotation mark is kept as it
    // stands.
    EXPECT_EQ (*document->root.findAttribute ("presetName"), "<&\"'> \xC3\xA9\xF0\x9F\x98\x80\"");
    EXPECT_EQ (*document->root.findAttribute ("base64:x"), "-1.");
    // findAttribute returns a null pointer for a name the element lacks, and a pointer to the
    // decoded value otherwise.
    EXPECT_EQ (document->root.findAttribute ("size"), nullptr);

    ASSERT_EQ (document->children.size(), 2u);
    EXPECT_EQ (document->children[0].tag, "PARAM");
    EXPECT_EQ (*document->children[0].findAttribute ("value"), "12.5");
    EXPECT_EQ (document->children[1].tag, "other");
    EXPECT_TRUE (document->children[1].attributes.empty());

    // Passing a length 20 bytes short leaves the header promising more text than is present, so
    // read gives nothing.
    EXPECT_FALSE (StateChunkReader::read (chunk.data(), static_cast<int> (chunk.size()) - 20).has_value());
}

TEST (StateChunkReader, HeaderMustMatchTheBytesPresent)
{
    const auto good = HostileStateChunks::withHeader (document (""));
    // Removing ten bytes takes off the trailing zero and nine bytes of text, so the header's
    // length now exceeds the text that follows.
    const auto cut = good.substr (0, good.size() - 10);

    EXPECT_EQ (StateChunkReader::check (good.data(), static_cast<int> (good.size())), Verdict::accepted);
    EXPECT_EQ (StateChunkReader::check (good.data(), static_cast<int> (good.size()) - 1), Verdict::accepted)
        << "the zero byte behind the text is not required";
    EXPECT_EQ (StateChunkReader::check (cut.data(), static_cast<int> (cut.size())), Verdict::cutShort);
    // Eight bytes are the header with no text at all, which counts as a bad header and not as cut
    // short.
    EXPECT_EQ (StateChunkReader::check (good.data(), 8), Verdict::badHeader);
    // A null pointer is refused as a bad header even when a nonzero length comes with it.
    EXPECT_EQ (StateChunkReader::check (nullptr, 100), Verdict::badHeader);

    // withHeader's second argument writes that length into the header regardless of the text; here
    // it is one byte past maxTextBytes.
    const auto huge = HostileStateChunks::withHeader (document (""), StateChunkReader::maxTextBytes + 1);
    EXPECT_EQ (StateChunkReader::check (huge.data(), static_cast<int> (huge.size())), Verdict::tooLarge)
        << "a length beyond the limit is refused before the bytes are looked at";
}
