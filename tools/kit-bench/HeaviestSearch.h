// The search for the heaviest file the kit accepts: files are accepted up to some size and refused
// beyond it, so the boundary is found by bisecting the size.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kitbench
{
using json = nlohmann::json;

// Whether the kit loads `file`, written to `path` first: the text limits apply to files only.
bool accepted(const json& file, const std::string& path);

// The largest size in [lo, hi] whose file the kit accepts; `lo` must be accepted.
int heaviest(int lo, int hi, const std::function<json(int)>& make, const std::string& path);
} // namespace kitbench
