#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the IHDR chunk of a PNG file says about its pixels.
struct PngHeader
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlaceMethod = 0;
};

// Reads the header of a complete PNG file held in memory. Throws
// std::runtime_error if the bytes are not a PNG that runs from the signature
// to the IEND chunk.
PngHeader readPngHeader (const std::vector<unsigned char>& fileBytes);

// Empty if the image is 8-bit RGBA, not interlaced, and of the given size;
// otherwise a sentence saying what is wrong with it.
std::string describePngMismatch (const PngHeader& header, int expectedWidth, int expectedHeight);
