// The heaviest container: its submodels fill the file's text (its bytes or its JSON values, whichever
// the file meets first) and the memory budget, and its last submodel, the one it plays, sits at the work
// budget. One load then pays for the parse of the largest text, the build of every submodel and the
// played model's prewarm and second, which the limits bound one by one.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kitbench
{
struct BudgetContainer
{
  nlohmann::json file;
  std::string shape; // "copies x layers, the shortened copy's layers, fillers", for the table
};

// `played(n)` is the last submodel with n layers, accepted up to some n in [lo, hi]; its copies (and one
// shortened copy) fill the text. `filler` is a submodel of large buffers and few values: copies of it
// fill the memory.
BudgetContainer containerAtBothBudgets(const std::function<nlohmann::json(int)>& played, int lo, int hi,
                                       const nlohmann::json& filler, const std::string& path);
} // namespace kitbench
