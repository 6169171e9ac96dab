/*
 * Checks that an in-memory PNG starts with the signature and an IHDR chunk of length 13, and ends
 * with the fixed IEND chunk. It then reads the image fields out of the IHDR data.
 * describePngMismatch takes that header and lists every way it differs from an 8-bit,
 * non-interlaced RGBA image of a given size. A file that is not a usable PNG makes reading throw
 * std::runtime_error, while a well-formed image in the wrong format only yields descriptive text.
 */
#include "PngHeader.h"

#include <cstring>
#include <stdexcept>

namespace
{
    const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const unsigned char iendChunk[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };

    constexpr int rgbaColourType = 6;

    std::uint32_t readBigEndian32 (const unsigned char* p)
    {
        return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
    }

    const char* colourTypeName (int colourType)
    {
        switch (colourType)
        {
            case 0:  return "greyscale";
            case 2:  return "RGB";
            case 3:  return "palette";
            case 4:  return "greyscale with alpha";
            case 6:  return "RGBA";
            default: return "unknown colour type";
        }
    }
}

PngHeader readPngHeader (const std::vector<unsigned char>& fileBytes)
{
    // signature, then the IHDR chunk: length, type, 13 data bytes, CRC
    constexpr size_t headerEnd = sizeof (pngSignature) + 4 + 4 + 13 + 4;

    // The smallest accepted file is 45 bytes: the 33-byte header (8 + 4 + 4 + 13 + 4) plus the
    // 12-byte IEND chunk, which also keeps every read below within bounds.
    if (fileBytes.size() < headerEnd + sizeof (iendChunk)
        || std::memcmp (fileBytes.data(), pngSignature, sizeof (pngSignature)) != 0)
        throw std::runtime_error ("not a PNG file");

    const auto* ihdr = fileBytes.data() + sizeof (pngSignature);

    // The IHDR length is stored big-endian in the four bytes before the chunk type, so a
    // well-formed file reads 13 here.
    if (readBigEndian32 (ihdr) != 13 || std::memcmp (ihdr + 4, "IHDR", 4) != 0)
        throw std::runtime_error ("PNG file does not start with an IHDR chunk");

    if (std::memcmp (fileBytes.data() + fileBytes.size() - sizeof (iendChunk), iendChunk, sizeof (iendChunk)) != 0)
        throw std::runtime_error ("PNG file does not end with an IEND chunk (truncated?)");

    // IHDR data follows the 4-byte length and 4-byte type: width at offset 0, height at 4, then
    // bit depth, colour type, compression and filter method, and interlace at byte 12.
    const auto* data = ihdr + 8;

    PngHeader header;
    header.width = readBigEndian32 (data);
    header.height = readBigEndian32 (data + 4);
    header.bitDepth = data[8];
    header.colourType = data[9];
    header.interlaceMethod = data[12];
    return header;
}

std::string describePngMismatch (const PngHeader& header, int expectedWidth, int expectedHeight)
{
    std::string problems;
    const auto add = [&problems] (const std::string& problem)
    {
        // Problems are joined with ", ", giving for example "it is 100x50 pixels, expected
        // 200x100, it is interlaced, expected no interlacing"; an image that matches returns an
        // empty string.
        problems += (problems.empty() ? "" : ", ") + problem;
    };

    if (header.width != std::uint32_t (expectedWidth) || header.height != std::uint32_t (expectedHeight))
        add ("it is " + std::to_string (header.width) + "x" + std::to_string (header.height) + " pixels, expected "
             + std::to_string (expectedWidth) + "x" + std::to_string (expectedHeight));

    if (header.bitDepth != 8)
        add ("it has " + std::to_string (header.bitDepth) + " bits per channel, expected 8");

    if (header.colourType != rgbaColourType)
        add (std::string ("it is ") + colourTypeName (header.colourType) + " (colour type " + std::to_string (header.colourType)
             + "), expected RGBA (colour type 6)");

    if (header.interlaceMethod != 0)
        add ("it is interlaced, expected no interlacing");

    return problems;
}
