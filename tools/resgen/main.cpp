// kelvaro_resgen: turns the listed resource files into C++ sources that embed
// their bytes, with a lookup by resource name.
//
//   kelvaro_resgen <resource list> <resource folder> <output folder>
//
// Every problem found is reported before the tool fails, so that a build
// missing several files names all of them at once.

#include "PngHeader.h"
#include "ResourceManifest.h"
#include "ResourceNameHash.h"
#include "SourceWriter.h"

#include <climits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace
{
    const char* const toolName = "kelvaro_resgen";

    // An empty file reads as an empty, successful result; only a file that cannot be opened, or a
    // read error, fails.
    bool readWholeFile (const std::string& path, std::vector<unsigned char>& bytes)
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            return false;

        bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        return ! in.bad();
    }

    std::string joinPath (const std::string& folder, const std::string& name)
    {
        // An empty folder yields the bare name, and a trailing slash is not doubled.
        if (folder.empty() || folder.back() == '/')
            return folder + name;
        return folder + "/" + name;
    }

    std::vector<std::string> checkImage (const LoadedResource& r, const std::string& path)
    {
        try
        {
            // This is only called for entries with a size, and the list parser sets width and
            // height together, so both optionals hold values. A structural failure from
            // readPngHeader and a list of mismatches each become a single message.
            const auto problems = describePngMismatch (readPngHeader (r.bytes), *r.entry.imageWidth, *r.entry.imageHeight);
            if (problems.empty())
                return {};

            return { path + ": wrong image format: " + problems };
        }
        catch (const std::exception& e)
        {
            return { path + ": " + e.what() };
        }
    }

    std::vector<std::string> findHashCollisions (const std::vector<LoadedResource>& resources)
    {
        std::vector<std::string> errors;
        std::map<std::uint32_t, const LoadedResource*> byHash;

        for (const auto& r : resources)
        {
            // The first resource seen for each hash stays in the map, so when three share a hash,
            // each later one is reported against the first.
            auto [it, inserted] = byHash.emplace (r.nameHash, &r);
            if (inserted)
                continue;

            const auto& first = it->second->entry;
            // Equal names mean two file names map to the same identifier, e.g. "a-b.png" and
            // "ab.png" both give "ab_png"; otherwise two different names merely share a hash.
            if (first.resourceName == r.entry.resourceName)
                errors.push_back ("\"" + first.fileName + "\" and \"" + r.entry.fileName + "\" both give the resource name "
                                  + r.entry.resourceName);
            else
                errors.push_back ("resource names " + first.resourceName + " (" + first.fileName + ") and "
                                  + r.entry.resourceName + " (" + r.entry.fileName + ") collide in hash "
                                  + std::to_string (r.nameHash) + "; rename one of the files");
        }

        return errors;
    }

    int run (const std::string& manifestPath, const std::string& resourceFolder, const std::string& outputFolder)
    {
        const auto entries = readResourceManifest (manifestPath);

        std::vector<LoadedResource> resources;
        std::vector<std::string> errors;

        for (const auto& entry : entries)
        {
            LoadedResource r;
            r.entry = entry;
            r.nameHash = resourceNameHashOf (entry.resourceName.c_str());

            const auto path = joinPath (resourceFolder, entry.fileName);

            // A missing file is recorded and skipped, so it takes no part in the image or hash
            // checks, while the remaining entries are still checked and all problems appear
            // together.
            if (! readWholeFile (path, r.bytes))
            {
                errors.push_back ("missing resource file " + path);
                continue;
            }

            // An oversized file is still kept, so its other problems are reported as well.
            if (r.bytes.size() > size_t (INT_MAX - 2))
                errors.push_back (path + ": too large to embed");

            if (entry.imageWidth)
                for (auto& e : checkImage (r, path))
                    errors.push_back (e);

            resources.push_back (std::move (r));
        }

        for (auto& e : findHashCollisions (resources))
            errors.push_back (e);

        // Any error stops generation before a single file is written, leaving the output folder as
        // it was.
        if (! errors.empty())
        {
            for (const auto& e : errors)
                std::cerr << toolName << ": error: " << e << "\n";

            std::cerr << toolName << ": " << errors.size() << " problem(s) with the resources listed in " << manifestPath
                      << "; nothing generated\n";
            return 1;
        }

        writeFileIfChanged (joinPath (outputFolder, generatedHeaderName()), makeHeaderSource (resources));
        writeFileIfChanged (joinPath (outputFolder, generatedLookupSourceName()), makeLookupSource (resources));

        // Output is written only when every entry loaded, so data source i belongs to the i-th
        // entry of the list.
        for (size_t i = 0; i < resources.size(); ++i)
            writeFileIfChanged (joinPath (outputFolder, generatedDataSourceName (i)), makeDataSource (resources[i]));

        return 0;
    }
}

int main (int argc, char* argv[])
{
    // A wrong argument count exits with 2; any reported problem or thrown error exits with 1.
    if (argc != 4)
    {
        std::cerr << "usage: " << toolName << " <resource list> <resource folder> <output folder>\n";
        return 2;
    }

    try
    {
        return run (argv[1], argv[2], argv[3]);
    }
    catch (const std::exception& e)
    {
        std::cerr << toolName << ": error: " << e.what() << "\n";
        return 1;
    }
}
