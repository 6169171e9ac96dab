#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <nam/DSP.h>

namespace kittest
{
inline std::string fixture(const std::string& rel) { return std::string(KIT_FIXTURES) + "/" + rel; }

// A model file under a folder of this process's own in the temporary folder: the loader reads files.
// The file goes with the object, and the folder with its last file.
class ScratchFile
{
public:
  ScratchFile(const std::string& name, const std::string& text) : mPath(folder() / name)
  {
    std::filesystem::create_directories(folder());
    std::ofstream(mPath, std::ios::binary) << text;
  }
  ~ScratchFile()
  {
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
    std::filesystem::remove(folder(), ignored); // only when empty
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  std::string path() const { return mPath.string(); }

private:
  static std::filesystem::path folder()
  {
    return std::filesystem::temp_directory_path() / ("kelvaro-kit-tests-" + std::to_string(::getpid()));
  }
  std::filesystem::path mPath;
};

inline std::vector<double> readF64(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  if (!f)
    throw std::runtime_error("cannot read " + path);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<double> v(b.size() / sizeof(double));
  std::copy(b.begin(), b.begin() + (long)(v.size() * sizeof(double)), reinterpret_cast<char*>(v.data()));
  return v;
}

// Processes x in calls following `pattern` (repeated).
inline std::vector<double> run(nam::DSP& m, const std::vector<double>& x, const std::vector<int>& pattern)
{
  std::vector<double> y(x.size());
  size_t pos = 0, k = 0;
  while (pos < x.size())
  {
    const int n = (int)std::min<size_t>((size_t)pattern[k++ % pattern.size()], x.size() - pos);
    double* ip = const_cast<double*>(x.data()) + pos;
    double* op = y.data() + pos;
    m.process(&ip, &op, n);
    pos += (size_t)n;
  }
  return y;
}

inline double maxAbsDiff(const std::vector<double>& a, const std::vector<double>& b)
{
  double m = 0.0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
  {
    const double d = std::fabs(a[i] - b[i]);
    if (!(d <= m))
      m = d; // NaN propagates
  }
  return a.size() == b.size() ? m : 1e300;
}
} // namespace kittest
