/*
 * Reads a resource list line by line into entries, deriving each resource name from its file name
 * and checking that the name is an identifier, then parsing an optional width-by-height size. Any
 * bad line throws std::runtime_error prefixed with the list path and line number, and a list with
 * no entries throws as well.
 */
#include "ResourceManifest.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
    bool isIdentifier (const std::string& name)
    {
        // Only ASCII letters, digits and underscore pass, and the first character may not be a
        // digit; an empty name fails.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
            return false;

        for (auto c : name)
        {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (! ok)
                return false;
        }

        return true;
    }

    int parseDimension (const std::string& text, const std::string& where)
    {
        // Allowing at most six digits keeps stoi well inside int, so sizes run from 1 to 999999;
        // signs and spaces are rejected before conversion.
        if (text.empty() || text.size() > 6 || text.find_first_not_of ("0123456789") != std::string::npos)
            throw std::runtime_error (where + ": bad image size '" + text + "'");

        const int value = std::stoi (text);
        if (value <= 0)
            throw std::runtime_error (where + ": bad image size '" + text + "'");

        return value;
    }
}

std::string resourceNameForFile (const std::string& fileName)
{
    std::string name;
    name.reserve (fileName.size());

    // For example "knob-large.png" becomes "knoblarge_png".
    for (auto c : fileName)
    {
        if (c == '-')
            continue;

        name.push_back (c == '.' ? '_' : c);
    }

    return name;
}

std::vector<ResourceEntry> readResourceManifest (const std::string& manifestPath)
{
    std::ifstream in (manifestPath);
    if (! in)
        throw std::runtime_error ("cannot read resource list " + manifestPath);

    std::vector<ResourceEntry> entries;
    std::string line;

    // Line numbers count every line, comments and blank ones included, so messages match the file
    // as an editor shows it.
    for (int lineNumber = 1; std::getline (in, line); ++lineNumber)
    {
        const auto where = manifestPath + ":" + std::to_string (lineNumber);
        std::istringstream words (line);
        std::string fileName, size, extra;

        // A blank line fails the read, and a first word starting with '#' marks the whole line as
        // a comment.
        if (! (words >> fileName) || fileName[0] == '#')
            continue;

        ResourceEntry entry;
        entry.fileName = fileName;
        entry.resourceName = resourceNameForFile (fileName);

        if (! isIdentifier (entry.resourceName))
            throw std::runtime_error (where + ": '" + fileName + "' gives the resource name '" + entry.resourceName
                                      + "', which is not a C++ identifier");

        if (words >> size)
        {
            // The size is split at the first 'x': "200x" and "x100" leave an empty side, and
            // "2x3x4" leaves "3x4"; parseDimension rejects all of these.
            const auto x = size.find ('x');
            if (x == std::string::npos)
                throw std::runtime_error (where + ": image size must be written <width>x<height>, not '" + size + "'");

            entry.imageWidth = parseDimension (size.substr (0, x), where);
            entry.imageHeight = parseDimension (size.substr (x + 1), where);
        }

        // Anything after the size, or a second word that is not a size, makes the line an error.
        if (words >> extra)
            throw std::runtime_error (where + ": unexpected '" + extra + "'");

        entries.push_back (entry);
    }

    if (entries.empty())
        throw std::runtime_error (manifestPath + ": no resources listed");

    return entries;
}
