#include "BudgetContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <nam/Limits.h>

#include "../../tests/common/SyntheticModels.h"
#include "HeaviestSearch.h"

namespace kitbench
{
BudgetContainer containerAtBothBudgets(const std::function<json(int)>& played, int lo, int hi, const json& filler,
                                       const std::string& path)
{
  const int layers = heaviest(lo, hi, played, path);
  const json last = played(layers);
  auto assemble = [&](int copies, int shortLayers, int fillers, int fillersInNotes) {
    std::vector<json> models((size_t)copies, last);
    if (shortLayers > 0)
      models.push_back(played(shortLayers));
    models.insert(models.end(), (size_t)fillers, filler);
    models.push_back(last);
    json file = synth::container(models);
    if (fillersInNotes > 0)
      file["notes"] = std::vector<json>((size_t)fillersInNotes, filler);
    return file;
  };
  // The text is filled first, coarsely by copies and then by one shortened copy, while the notes hold
  // as many fillers as the container could: a copy takes memory as well, a filler hardly any text, so
  // the search for fillers that follows stops at the memory budget and not at a text limit.
  const int maxSubmodels = nam::limits::kMaxSubmodels;
  // (more copies than the file's bytes hold are refused without a search)
  const int maxCopies = (int)std::min<std::int64_t>(maxSubmodels - 2, nam::limits::kMaxFileBytes / (std::int64_t)last.dump().size());
  const int copies = heaviest(0, maxCopies, [&](int n) { return assemble(n, 0, 0, maxSubmodels); }, path);
  const int shortLayers = heaviest(0, layers - 1, [&](int n) { return assemble(copies, n, 0, maxSubmodels); }, path);
  const int room = maxSubmodels - 1 - copies - (shortLayers > 0 ? 1 : 0);
  const int fillers = heaviest(0, room, [&](int n) { return assemble(copies, shortLayers, n, 0); }, path);
  char shape[64];
  std::snprintf(shape, sizeof shape, "%d x %dL, %dL, %d fill", copies + 1, layers, shortLayers, fillers);
  return {assemble(copies, shortLayers, fillers, 0), shape};
}
} // namespace kitbench
