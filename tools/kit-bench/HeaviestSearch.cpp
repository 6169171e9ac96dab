/*
 * Bisects a size to find the largest whose generated model file the kit loads without throwing.
 */
#include "HeaviestSearch.h"

#include <exception>
#include <fstream>

#include <nam/ModelFactory.h>

namespace kitbench
{
bool accepted(const json& file, const std::string& path)
{
  std::ofstream(path) << file.dump();
  try
  {
    nam::loadModelFile(path);
    return true;
  }
  catch (const std::exception&)
  {
    return false;
  }
}

int heaviest(int lo, int hi, const std::function<json(int)>& make, const std::string& path)
{
  if (accepted(make(hi), path))
    return hi;
  // lo stays accepted and hi refused, so each probe halves the gap: with lo 1 and hi 8 it tries 4,
  // then 2 or 6.
  while (hi - lo > 1)
  {
    const int mid = lo + (hi - lo) / 2;
    (accepted(make(mid), path) ? lo : hi) = mid;
  }
  return lo;
}
} // namespace kitbench
