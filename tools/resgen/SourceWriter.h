#pragma once

#include "ResourceManifest.h"

#include <cstdint>
#include <string>
#include <vector>

// A listed resource together with the bytes it embeds.
struct LoadedResource
{
    ResourceEntry entry;
    std::vector<unsigned char> bytes;
    std::uint32_t nameHash = 0;
};

// The names of the generated files, so that the build and the writer agree.
std::string generatedHeaderName();
std::string generatedLookupSourceName();
std::string generatedDataSourceName (size_t index);

std::string makeHeaderSource (const std::vector<LoadedResource>& resources);
std::string makeLookupSource (const std::vector<LoadedResource>& resources);
std::string makeDataSource (const LoadedResource& resource);

// Leaves the file untouched when its content would not change, so that an
// unchanged resource does not make the build recompile its block.
void writeFileIfChanged (const std::string& path, const std::string& content);
