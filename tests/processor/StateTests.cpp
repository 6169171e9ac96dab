/*
 * Drives EqAudioProcessor's getStateInformation and setStateInformation end to end. The tests
 * cover the layout of a saved chunk, restoring into fresh instances, how a stored "size" snaps the
 * editor scale, refused chunks leaving every checked value as it was, and which parts of a
 * restored document are kept. Chunks are either saved by one processor and restored into another,
 * or built by hand with makeChunk in the same header layout. chunkText decodes a chunk back to its
 * XML so tests can search it. StateRestore::maxPropertyTextBytes bounds the text of kept
 * properties.
 */
#include "EqAudioProcessor.h"
#include "StateRestore.h"

#include <gtest/gtest.h>

namespace
{
    // Returns a fresh block filled by the processor, so each call reflects the state at that
    // moment.
    juce::MemoryBlock saveState (EqAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    // Reads the little-endian text length at byte offset 4 and decodes exactly that many bytes
    // from offset 8, which leaves out the trailing zero. The chunk must be at least 8 bytes long.
    juce::String chunkText (const juce::MemoryBlock& chunk)
    {
        const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
        return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) length);
    }

    // Lays out the magic word, the UTF-8 byte count, the text and a zero byte, the same shape
    // FreshChunkHasHeaderSingleLineXmlAndTrailingZero checks in saved chunks. MemoryOutputStream
    // writes integers little-endian. The count is in bytes and not characters, so multibyte text
    // gets the right length.
    juce::MemoryBlock makeChunk (const juce::String& xml)
    {
        juce::MemoryBlock chunk;
        juce::MemoryOutputStream out (chunk, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.getNumBytesAsUTF8());
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        out.writeByte (0);
        return chunk;
    }

    // Builds the text in the form the processor writes, with a chosen root tag and the four
    // parameters. Extra attributes must begin with a space, and boost is formatted through
    // juce::String.
    juce::String stateXml (const juce::String& rootTag, const juce::String& extraAttributes, float boost = 50.0f)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + " presetName=\"Restored\" version=\"1.0.0\""
               + extraAttributes + "><PARAM id=\"boost\" value=\"" + juce::String (boost)
               + "\"/><PARAM id=\"engaged\" value=\"1.0\"/><PARAM id=\"input gain\" value=\"0.0\"/>"
                 "<PARAM id=\"output gain\" value=\"0.0\"/></" + rootTag + ">";
    }

    void restore (EqAudioProcessor& processor, const juce::MemoryBlock& chunk)
    {
        // setStateInformation takes an int size, so the block size is narrowed.
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
}

TEST (State, FreshChunkHasHeaderSingleLineXmlAndTrailingZero)
{
    EqAudioProcessor processor;
    const auto chunk = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());

    // Nine bytes are the header plus the trailing zero, so more than nine means some text is
    // present.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The total is 4 magic bytes, 4 length bytes, the text and one zero byte; for example, 200
    // bytes of text give a 209-byte chunk.
    EXPECT_EQ (length + 9, chunk.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = chunkText (chunk);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Dunmere presetName=\"Default\" version=\"1.0.0\""))
        << text;
    // The saved text must be on one line, so no carriage return or line feed may appear.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // A fresh processor has never had a scale chosen, so no size property is written.
    EXPECT_FALSE (text.contains ("size="));
    EXPECT_TRUE (text.endsWith ("</Dunmere>"));
}

TEST (State, RoundTripRestoresParametersIntoAFreshInstance)
{
    EqAudioProcessor source;
    // setValueNotifyingHost takes normalised values, while the raw values read back below are in
    // each parameter's own units; for example, 0.9 of boost reads back as 90.
    source.parameters.getParameter ("boost")->setValueNotifyingHost (0.9f);
    source.parameters.getParameter ("output gain")->setValueNotifyingHost (0.25f);
    source.parameters.getParameter ("engaged")->setValueNotifyingHost (0.0f);

    // The target's scale was chosen, the source's never was.
    EqAudioProcessor target;
    target.rememberChosenEditorScale (1.0);
    restore (target, saveState (source));

    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("boost")->load(), 90.0f);
    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("output gain")->load(), -10.0f);
    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("engaged")->load(), 0.0f);
    // The model engine's target index is checked too, so the restore must reach the engine and not
    // stop at the parameter tree.
    EXPECT_EQ (target.getModelEngine().getTargetIndex(), 16);

    // The restored tree lacked "size": it gains 0.75, and the scale an editor
    // takes and the next save writes is that one too.
    EXPECT_DOUBLE_EQ (static_cast<double> (target.parameters.state.getProperty ("size")), 0.75);
    EXPECT_DOUBLE_EQ (target.editorScale.load(), 0.75);
    EXPECT_TRUE (chunkText (saveState (target)).contains ("size=\"0.75\""));
}

TEST (State, StoredSizeSnapsTheScaleButIsSavedAsRestored)
{
    struct Case
    {
        const char* stored;
        double scale;
    };
    // The stored size snaps to one of 1.0, 0.75 or 0.5, going to the nearest step (0.9 gives 1.0,
    // 0.7 gives 0.75). Halfway values such as 0.875 and 0.625 go to the lower step. Values above 1
    // give 1.0, and negative or non-numeric text gives 0.5.
    const Case cases[] = {
        { "1", 1.0 },     { "0.9", 1.0 },  { "0.875", 0.75 }, { "0.7", 0.75 }, { "0.625", 0.5 },
        { "0.3", 0.5 },   { "2", 1.0 },    { "-1", 0.5 },     { "abc", 0.5 },
    };

    for (const auto& c : cases)
    {
        EqAudioProcessor processor;
        // Starting from 0.75 means the 1.0 and 0.5 outcomes can only come from the restored size.
        processor.editorScale = 0.75;
        restore (processor, makeChunk (stateXml ("Dunmere", " size=\"" + juce::String (c.stored) + "\"")));
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), c.scale) << c.stored;
        // The saved size is the stored text unchanged; for example, "abc" is written back as "abc"
        // although the scale became 0.5.
        EXPECT_TRUE (chunkText (saveState (processor)).contains ("size=\"" + juce::String (c.stored) + "\"")) << c.stored;
    }
}

TEST (State, RootTagIsComparedWithoutLetterCase)
{
    EqAudioProcessor processor;
    // A root tag written in capitals is accepted and its boost of 100 applied, and the next save
    // keeps the restored spelling.
    restore (processor, makeChunk (stateXml ("DUNMERE", "", 100.0f)));
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 100.0f);
    EXPECT_TRUE (chunkText (saveState (processor)).contains ("<DUNMERE "));
}

TEST (State, RefusedChunksChangeNothing)
{
    // Every refused case below derives from this valid chunk, which sets boost 100 and size 1, so
    // any leak of it would change the tree or the scale.
    const auto valid = makeChunk (stateXml ("Dunmere", " size=\"1\"", 100.0f));

    auto swappedMagic = valid;
    // Swapping the first two bytes breaks the magic word while keeping the chunk's length.
    std::swap (static_cast<char*> (swappedMagic.getData())[0], static_cast<char*> (swappedMagic.getData())[1]);
    auto zeroLength = valid;
    // Zeroes the four length bytes at offsets 4 to 7, which declares empty text.
    std::fill_n (static_cast<char*> (zeroLength.getData()) + 4, 4, 0);
    auto topBitLength = valid;
    // Offset 7 holds the most significant byte of the little-endian length, so 0x80 there sets its
    // top bit.
    static_cast<unsigned char*> (topBitLength.getData())[7] = 0x80;

    // Cut short: the length field promises more text than there is.
    const juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);

    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (valid.getData(), 8), swappedMagic, zeroLength, topBitLength,
        makeChunk (stateXml ("Other", " size=\"1\"", 100.0f)), truncated,
    };

    for (const auto& chunk : cases)
    {
        EqAudioProcessor processor;
        // The whole tree is compared as XML, so a refused chunk must change no property and no
        // child.
        const auto before = processor.parameters.state.toXmlString();
        restore (processor, chunk);
        EXPECT_EQ (processor.parameters.state.toXmlString(), before);
        // Scale 0.75 and target index 9 are what a fresh processor holds, and a refused restore
        // must leave them so.
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), 0.75);
        EXPECT_EQ (processor.getModelEngine().getTargetIndex(), 9);
    }
}

TEST (State, TrailingBytesAreIgnored)
{
    auto chunk = makeChunk (stateXml ("Dunmere", "", 20.0f));
    // These seven bytes follow the terminating zero and lie outside the text length the header
    // gives.
    chunk.append ("garbage", 7);

    EqAudioProcessor processor;
    restore (processor, chunk);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 20.0f);
    EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Restored");
}

// A state as the plug-in writes it, in a standalone run and with a preset name
// that needs every kind of escaping, restores into a fresh instance exactly and
// is saved again byte for byte.
TEST (State, OwnChunksRestoreExactlyAndSaveAgainUnchanged)
{
    // The names cover plain text, all five XML special characters, multibyte UTF-8, a line break,
    // carriage return, tab and two control characters, and 300 four-byte UTF-8 sequences, which is
    // 1200 bytes of text.
    const juce::String awkwardNames[] = {
        "Default",
        "<tag> & \"quotes\" 'apostrophes'",
        juce::String::fromUTF8 ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"),
        "line\nbreak\r\ttab " + juce::String::charToString (1) + juce::String::charToString (0x1f),
        juce::String::repeatedString ("\xF0\x9F\x98\x80", 300),
    };

    for (const auto& name : awkwardNames)
    {
        EqAudioProcessor source;
        // The source sets several parameters and every property the state keeps, so comparing the
        // whole restored tree checks more than the name.
        source.parameters.getParameter ("boost")->setValueNotifyingHost (0.333f);
        source.parameters.getParameter ("input gain")->setValueNotifyingHost (0.0f);
        source.parameters.state.setProperty ("presetName", name, nullptr);
        source.parameters.state.setProperty ("size", 0.5, nullptr);
        source.parameters.state.setProperty ("muteInputInitialized", true, nullptr);
        source.parameters.state.setProperty ("bufferSizeInitialized", true, nullptr);
        const auto saved = saveState (source);

        EqAudioProcessor target;
        restore (target, saved);

        EXPECT_EQ (target.parameters.state.getProperty ("presetName").toString(), name);
        EXPECT_TRUE (target.parameters.state.isEquivalentTo (source.parameters.copyState()));
        // Saving the restored state must reproduce the original chunk byte for byte, so nothing
        // may be reordered, reformatted or lost in escaping.
        EXPECT_EQ (saveState (target), saved) << chunkText (saved);
        // The stored size 0.5 is already one of the steps, so the scale is 0.5 without snapping.
        EXPECT_DOUBLE_EQ (target.editorScale.load(), 0.5);
    }
}

// Children that no parameter reads and root properties the plug-in does not
// know are not kept: a damaged project's junk is not saved again, and what is
// saved restores to the same state.
TEST (State, JunkIsNotKeptAndTheRestoredStateRoundTrips)
{
    // Three hundred unknown children, each with its own nested element, make the junk the larger
    // part of the document.
    const juce::String junk = juce::String::repeatedString ("<junk a=\"1\"><deeper/></junk>", 300);
    // Besides the junk, the text holds a PARAM with a nested child, a second PARAM for boost and a
    // PARAM for no known parameter. It also holds text and CDATA inside the root, and an unknown
    // root attribute.
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Dunmere presetName=\"Junk\" version=\"1.0.0\" extra=\"kept\">"
                     + junk
                     + "<PARAM id=\"boost\" value=\"10.0\"><nested/></PARAM><PARAM id=\"boost\" value=\"30.0\"/>"
                       "<PARAM id=\"tone\" value=\"5.0\"/>text<![CDATA[cdata]]><PARAM id=\"engaged\" value=\"0.0\"/></Dunmere>";

    EqAudioProcessor first;
    restore (first, makeChunk (xml));

    // The last PARAM naming a parameter is the one the parameter tree reads.
    EXPECT_FLOAT_EQ (first.parameters.getRawParameterValue ("boost")->load(), 30.0f);
    EXPECT_FLOAT_EQ (first.parameters.getRawParameterValue ("engaged")->load(), 0.0f);

    const auto saved = saveState (first);
    const auto text = chunkText (saved);
    EXPECT_FALSE (text.contains ("junk") || text.contains ("nested") || text.contains ("tone") || text.contains ("cdata"))
        << text;
    EXPECT_FALSE (text.contains ("extra")) << "a root property the plug-in does not know is not kept either";

    auto tree = first.parameters.copyState();
    // The kept tree has four children, one per parameter id the chunks in this file use, although
    // the document held hundreds.
    EXPECT_EQ (tree.getNumChildren(), 4);

    EqAudioProcessor second;
    restore (second, saved);
    EXPECT_TRUE (second.parameters.copyState().isEquivalentTo (tree));
    // The cleaned state is stable: restoring it and saving it again reproduces the same bytes.
    EXPECT_EQ (saveState (second), saved);
}

// The writer escapes more than a reader needs (a quotation mark inside
// apostrophes comes back as six bytes), so a kept property's text is limited:
// at the limit, every kept property at once still saves into a chunk that
// restores; one byte more, and that property is left out while the rest of
// the chunk restores.
TEST (State, KeptPropertiesUpToTheirLimitSaveIntoChunksThatRestore)
{
    // Returns count quotation marks, the character the writer expands to six bytes.
    const auto quotes = [] (std::size_t count) { return juce::String::repeatedString ("\"", (int) count); };
    // Sets the five kept properties to the same text in apostrophes, where raw quotation marks are
    // legal. At the limit, each value is written back at six bytes per quote.
    const auto allPropertiesOf = [] (const juce::String& text)
    {
        juce::String attributes;
        for (const auto* name : { "presetName", "version", "size", "muteInputInitialized", "bufferSizeInitialized" })
            attributes += juce::String (" ") + name + "='" + text + "'";
        return makeChunk ("<Dunmere" + attributes + "/>");
    };

    {
        EqAudioProcessor processor;
        restore (processor, allPropertiesOf (quotes (StateRestore::maxPropertyTextBytes)));
        // At the limit the property is kept whole, with a length equal to maxPropertyTextBytes.
        EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString().length(),
                   (int) StateRestore::maxPropertyTextBytes);
        const auto saved = saveState (processor);

        EqAudioProcessor again;
        restore (again, saved);
        // The chunk saved with every property at its full expanded size still restores and saves
        // back to the same bytes.
        EXPECT_EQ (saveState (again), saved);
    }
    {
        EqAudioProcessor processor;
        // Only presetName goes one quote past the limit; version and a boost of 30 sit beside it
        // to show the rest is still restored.
        restore (processor, makeChunk ("<Dunmere presetName='" + quotes (StateRestore::maxPropertyTextBytes + 1)
                                       + "' version='1.0.0'><PARAM id='boost' value='30'/></Dunmere>"));
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 30.0f);
        const auto text = chunkText (saveState (processor));
        EXPECT_FALSE (text.contains ("presetName")) << "the overlong property is left out";
        EXPECT_TRUE (text.contains ("version=\"1.0.0\"")) << text;
    }
}
