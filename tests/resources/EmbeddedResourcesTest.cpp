/*
 * Checks the generated embedded-resource table against the resource files on disk and against the
 * sizes the editor lays out. expectedBlocks lists each block with its identifier, file name, data
 * symbol, size constant and, for images, the expected pixel size. The tests compare that list with
 * the name tables, the file bytes, findEmbeddedResource's lookup and the decoded images. The
 * lookup is keyed on resourceNameHash, whose arithmetic is pinned down by worked cases, including
 * bytes at or above 0x80.
 */
#include "EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // One expected resource: its identifier as the lookup takes it, its file name on disk, its
    // data and size symbols, and the image size the editor expects.
    struct Block
    {
        const char* resourceName;
        const char* fileName;
        const char* data;
        int size;
        int imageWidth;  // 0 for the models
        int imageHeight;
    };

    // The blocks in the order of the name tables, reached through the direct
    // data pointers and size constants that the editor uses.
    std::vector<Block> expectedBlocks()
    {
        // Position matters: entry i must match entry i of both name tables, so a new resource goes
        // in at the same place here as in the generated tables.
        return {
            { "BOOSTGAIN1_0_wav_nam",  "BOOST-GAIN1.0.wav.nam",   BOOSTGAIN1_0_wav_nam,  BOOSTGAIN1_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN1_5_wav_nam",  "BOOST-GAIN1.5.wav.nam",   BOOSTGAIN1_5_wav_nam,  BOOSTGAIN1_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN10_0_wav_nam", "BOOST-GAIN10.0.wav.nam",  BOOSTGAIN10_0_wav_nam, BOOSTGAIN10_0_wav_nam_size, 0, 0 },
            { "BOOSTGAIN2_0_wav_nam",  "BOOST-GAIN2.0.wav.nam",   BOOSTGAIN2_0_wav_nam,  BOOSTGAIN2_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN2_5_wav_nam",  "BOOST-GAIN2.5.wav.nam",   BOOSTGAIN2_5_wav_nam,  BOOSTGAIN2_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN3_0_wav_nam",  "BOOST-GAIN3.0.wav.nam",   BOOSTGAIN3_0_wav_nam,  BOOSTGAIN3_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN3_5_wav_nam",  "BOOST-GAIN3.5.wav.nam",   BOOSTGAIN3_5_wav_nam,  BOOSTGAIN3_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN4_0_wav_nam",  "BOOST-GAIN4.0.wav.nam",   BOOSTGAIN4_0_wav_nam,  BOOSTGAIN4_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN4_5_wav_nam",  "BOOST-GAIN4.5.wav.nam",   BOOSTGAIN4_5_wav_nam,  BOOSTGAIN4_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN5_0_wav_nam",  "BOOST-GAIN5.0.wav.nam",   BOOSTGAIN5_0_wav_nam,  BOOSTGAIN5_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN5_5_wav_nam",  "BOOST-GAIN5.5.wav.nam",   BOOSTGAIN5_5_wav_nam,  BOOSTGAIN5_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN6_0_wav_nam",  "BOOST-GAIN6.0.wav.nam",   BOOSTGAIN6_0_wav_nam,  BOOSTGAIN6_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN6_5_wav_nam",  "BOOST-GAIN6.5.wav.nam",   BOOSTGAIN6_5_wav_nam,  BOOSTGAIN6_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN7_0_wav_nam",  "BOOST-GAIN7.0.wav.nam",   BOOSTGAIN7_0_wav_nam,  BOOSTGAIN7_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN7_5_wav_nam",  "BOOST-GAIN7.5.wav.nam",   BOOSTGAIN7_5_wav_nam,  BOOSTGAIN7_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN8_0_wav_nam",  "BOOST-GAIN8.0.wav.nam",   BOOSTGAIN8_0_wav_nam,  BOOSTGAIN8_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN8_5_wav_nam",  "BOOST-GAIN8.5.wav.nam",   BOOSTGAIN8_5_wav_nam,  BOOSTGAIN8_5_wav_nam_size,  0, 0 },
            { "BOOSTGAIN9_0_wav_nam",  "BOOST-GAIN9.0.wav.nam",   BOOSTGAIN9_0_wav_nam,  BOOSTGAIN9_0_wav_nam_size,  0, 0 },
            { "BOOSTGAIN9_5_wav_nam",  "BOOST-GAIN9.5.wav.nam",   BOOSTGAIN9_5_wav_nam,  BOOSTGAIN9_5_wav_nam_size,  0, 0 },
            { "background_png",        "background.png",          background_png,        background_png_size,        980, 980 },
            { "bglight_png",           "bg-light.png",            bglight_png,           bglight_png_size,           980, 980 },
            { "buttonbypassoff_png",   "button-bypass-off.png",   buttonbypassoff_png,   buttonbypassoff_png_size,   105, 66 },
            { "buttonbypasson_png",    "button-bypass-on.png",    buttonbypasson_png,    buttonbypasson_png_size,    105, 66 },
            { "buttongainoff_png",     "button-gain-off.png",     buttongainoff_png,     buttongainoff_png_size,     108, 69 },
            { "buttongainon_png",      "button-gain-on.png",      buttongainon_png,      buttongainon_png_size,      105, 66 },
            { "buttonbigir_png",       "button-big-ir.png",       buttonbigir_png,       buttonbigir_png_size,       406, 409 },
            { "buttonbig_png",         "button-big.png",          buttonbig_png,         buttonbig_png_size,         406, 409 },
            { "rotary_png",            "rotary.png",              rotary_png,            rotary_png_size,            57, 58 },
            { "buttonbigdial_png",     "button-big-dial.png",     buttonbigdial_png,     buttonbigdial_png_size,     499, 500 },
            { "resizehover_png",       "resize-hover.png",        resizehover_png,       resizehover_png_size,       56, 55 },
            { "resize_png",            "resize.png",              resize_png,            resize_png_size,            56, 55 },
            { "rotarydial_png",        "rotary-dial.png",         rotarydial_png,        rotarydial_png_size,        55, 55 },
            { "settingsgearhover_png", "settings-gear-hover.png", settingsgearhover_png, settingsgearhover_png_size, 53, 52 },
            { "settingsgear_png",      "settings-gear.png",       settingsgear_png,      settingsgear_png_size,      53, 52 },
            { "tunerhover_png",        "tuner-hover.png",         tunerhover_png,        tunerhover_png_size,        49, 42 },
            { "tuner_png",             "tuner.png",               tuner_png,             tuner_png_size,             49, 42 },
        };
    }

    std::string readResourceFile (const std::string& fileName)
    {
        // KELVARO_RESOURCE_DIR names the folder holding the source files, and binary mode keeps
        // the bytes exactly as stored for the comparison.
        std::ifstream in (std::string (KELVARO_RESOURCE_DIR) + "/" + fileName, std::ios::binary);
        // A file that cannot be opened reads as an empty string, which the caller refuses before
        // comparing.
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    // Seeded into the size out-parameter before each lookup, so a check can tell that the lookup
    // wrote it and did not leave it alone.
    constexpr int untouchedSize = 12345;
}

TEST (EmbeddedResources, NameTablesListEveryBlockInOrder)
{
    const auto blocks = expectedBlocks();
    // Asserting the count first keeps the loop from indexing past the end of the tables.
    ASSERT_EQ (embeddedResourceCount, (int) blocks.size());

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (resourceNameTable[i], blocks[i].resourceName);
        EXPECT_STREQ (resourceFileNameTable[i], blocks[i].fileName);
    }
}

TEST (EmbeddedResources, BlocksHoldTheFilesBytesFollowedByTwoZeroBytes)
{
    for (const auto& block : expectedBlocks())
    {
        SCOPED_TRACE (block.fileName);
        const auto file = readResourceFile (block.fileName);

        ASSERT_FALSE (file.empty());
        // The sizes must match before memcmp, which then compares exactly the file's length.
        ASSERT_EQ (block.size, (int) file.size());
        EXPECT_EQ (0, std::memcmp (block.data, file.data(), file.size()));
        // The two bytes after the data must be zero, so each block reaches two bytes beyond its
        // size constant.
        EXPECT_EQ (0, block.data[block.size]);
        EXPECT_EQ (0, block.data[block.size + 1]);
    }
}

TEST (EmbeddedResources, HashWidensEachByteAsSigned)
{
    struct Case { const char* name; std::uint32_t hash; };
    // The hash starts at 0 and, for each byte, multiplies by 31 and adds the byte as a signed
    // char, in 32-bit unsigned arithmetic. For example, "a\xC3" gives 97 × 31 + (−61), and
    // "\xFF\xFF" gives (−1) × 31 + (−1), both wrapped to unsigned.
    const Case cases[] = {
        { "tuner_png",            379982820u },
        { "BOOSTGAIN1_0_wav_nam", 1737284328u },
        { "background_png",       1427828632u },
        { "",                     0u },
        { "\xC3",                 std::uint32_t (-61) },          // 0xC3 counts as -61, not 195
        { "a\xC3",                97u * 31u - 61u },
        { "\xFF\xFF",             std::uint32_t (-1) * 31u - 1u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (resourceNameHash (c.name), c.hash);
    }

    // A null name hashes to 0, the same as the empty string.
    EXPECT_EQ (resourceNameHash (nullptr), 0u);
}

TEST (EmbeddedResources, EveryResourceNameFindsItsOwnBlock)
{
    for (const auto& block : expectedBlocks())
    {
        SCOPED_TRACE (block.resourceName);
        int size = untouchedSize;
        // The lookup returns the very pointer the data symbol names and writes that block's size.
        EXPECT_EQ (findEmbeddedResource (block.resourceName, size), block.data);
        EXPECT_EQ (size, block.size);
    }
}

TEST (EmbeddedResources, LookupDecidesByHashAloneAndIsCaseSensitive)
{
    struct Case { const char* name; const char* expectedData; int expectedSize; };
    // Because only the hash decides, "tuner_poH" returns the tuner_png block. Names that differ by
    // letter case, file names with dots or dashes, a trailing space and the empty name find
    // nothing. The two BOOSTGAIN entries show that names sharing a long prefix still find their
    // own blocks.
    const Case cases[] = {
        { "tuner_poH",               tuner_png,             tuner_png_size },   // same hash as tuner_png
        { "BOOSTGAIN10_0_wav_nam",   BOOSTGAIN10_0_wav_nam, BOOSTGAIN10_0_wav_nam_size },
        { "BOOSTGAIN1_0_wav_nam",    BOOSTGAIN1_0_wav_nam,  BOOSTGAIN1_0_wav_nam_size },
        { "BACKGROUND_PNG",          nullptr, 0 },
        { "Background_png",          nullptr, 0 },
        { "background.png",          nullptr, 0 },
        { "BOOST-GAIN1.0.wav.nam",   nullptr, 0 },
        { "background_png ",         nullptr, 0 },
        { "",                        nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = untouchedSize;
        EXPECT_EQ (findEmbeddedResource (c.name, size), c.expectedData);
        // On a miss the size is set to 0 and not left at untouchedSize.
        EXPECT_EQ (size, c.expectedSize);
    }

    int size = untouchedSize;
    // A null name finds nothing and also sets the size to 0.
    EXPECT_EQ (findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, ImagesDecodeToTheSizeTheEditorLaysOut)
{
    for (const auto& block : expectedBlocks())
    {
        // Models carry width 0 and are not images, so they are skipped.
        if (block.imageWidth == 0)
            continue;

        SCOPED_TRACE (block.fileName);
        // loadFrom picks the decoder from the bytes themselves, and a block it cannot decode gives
        // an invalid image.
        const auto image = juce::ImageFileFormat::loadFrom (block.data, (size_t) block.size);

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), block.imageWidth);
        EXPECT_EQ (image.getHeight(), block.imageHeight);
        // Each image the editor lays out is expected to carry an alpha channel.
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}
