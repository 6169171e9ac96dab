#include "EqAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock saveState (EqAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    juce::String chunkText (const juce::MemoryBlock& chunk)
    {
        const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
        return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) length);
    }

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

    juce::String stateXml (const juce::String& rootTag, const juce::String& extraAttributes, float boost = 50.0f)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + " presetName=\"Restored\" version=\"1.0.0\""
               + extraAttributes + "><PARAM id=\"boost\" value=\"" + juce::String (boost)
               + "\"/><PARAM id=\"engaged\" value=\"1.0\"/><PARAM id=\"input gain\" value=\"0.0\"/>"
                 "<PARAM id=\"output gain\" value=\"0.0\"/></" + rootTag + ">";
    }

    void restore (EqAudioProcessor& processor, const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
}

TEST (State, FreshChunkHasHeaderSingleLineXmlAndTrailingZero)
{
    EqAudioProcessor processor;
    const auto chunk = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());

    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length + 9, chunk.getSize());
    EXPECT_EQ (bytes[8 + length], 0);

    const auto text = chunkText (chunk);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Dunmere presetName=\"Default\" version=\"1.0.0\""))
        << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("size="));
    EXPECT_TRUE (text.endsWith ("</Dunmere>"));
}

TEST (State, RoundTripRestoresParametersIntoAFreshInstance)
{
    EqAudioProcessor source;
    source.parameters.getParameter ("boost")->setValueNotifyingHost (0.9f);
    source.parameters.getParameter ("output gain")->setValueNotifyingHost (0.25f);
    source.parameters.getParameter ("engaged")->setValueNotifyingHost (0.0f);

    EqAudioProcessor target;
    restore (target, saveState (source));

    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("boost")->load(), 90.0f);
    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("output gain")->load(), -10.0f);
    EXPECT_FLOAT_EQ (target.parameters.getRawParameterValue ("engaged")->load(), 0.0f);
    EXPECT_EQ (target.getModelEngine().getTargetIndex(), 16);

    // The restored tree lacked "size": it gains 0.75 and the scale stays as it was.
    EXPECT_DOUBLE_EQ (static_cast<double> (target.parameters.state.getProperty ("size")), 0.75);
    EXPECT_DOUBLE_EQ (target.editorScale.load(), 0.75);
}

TEST (State, StoredSizeSnapsTheScaleButIsSavedAsRestored)
{
    struct Case
    {
        const char* stored;
        double scale;
    };
    const Case cases[] = {
        { "1", 1.0 },     { "0.9", 1.0 },  { "0.875", 0.75 }, { "0.7", 0.75 }, { "0.625", 0.5 },
        { "0.3", 0.5 },   { "2", 1.0 },    { "-1", 0.5 },     { "abc", 0.5 },
    };

    for (const auto& c : cases)
    {
        EqAudioProcessor processor;
        processor.editorScale = 0.75;
        restore (processor, makeChunk (stateXml ("Dunmere", " size=\"" + juce::String (c.stored) + "\"")));
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), c.scale) << c.stored;
        EXPECT_TRUE (chunkText (saveState (processor)).contains ("size=\"" + juce::String (c.stored) + "\"")) << c.stored;
    }
}

TEST (State, RootTagIsComparedWithoutLetterCase)
{
    EqAudioProcessor processor;
    restore (processor, makeChunk (stateXml ("DUNMERE", "", 100.0f)));
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 100.0f);
    EXPECT_TRUE (chunkText (saveState (processor)).contains ("<DUNMERE "));
}

TEST (State, RefusedChunksChangeNothing)
{
    const auto valid = makeChunk (stateXml ("Dunmere", " size=\"1\"", 100.0f));

    auto swappedMagic = valid;
    std::swap (static_cast<char*> (swappedMagic.getData())[0], static_cast<char*> (swappedMagic.getData())[1]);
    auto zeroLength = valid;
    std::fill_n (static_cast<char*> (zeroLength.getData()) + 4, 4, 0);
    auto topBitLength = valid;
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
        const auto before = processor.parameters.state.toXmlString();
        restore (processor, chunk);
        EXPECT_EQ (processor.parameters.state.toXmlString(), before);
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), 0.75);
        EXPECT_EQ (processor.getModelEngine().getTargetIndex(), 9);
    }
}

TEST (State, TrailingBytesAreIgnored)
{
    auto chunk = makeChunk (stateXml ("Dunmere", "", 20.0f));
    chunk.append ("garbage", 7);

    EqAudioProcessor processor;
    restore (processor, chunk);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("boost")->load(), 20.0f);
    EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Restored");
}
