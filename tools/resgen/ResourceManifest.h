#pragma once

#include <optional>
#include <string>
#include <vector>

// One line of the resource list: a file to embed and, for images, the size it
// must have so that the editor's layout and the artwork stay in step.
struct ResourceEntry
{
    std::string fileName;
    std::string resourceName;
    std::optional<int> imageWidth;
    std::optional<int> imageHeight;
};

// Turns a file name into the identifier under which its bytes are exposed:
// hyphens vanish, full stops become underscores, nothing else changes.
std::string resourceNameForFile (const std::string& fileName);

// Reads "<file name> [<width>x<height>]" lines; blank lines and lines starting
// with '#' are ignored. Throws std::runtime_error naming the line on bad input.
std::vector<ResourceEntry> readResourceManifest (const std::string& manifestPath);
