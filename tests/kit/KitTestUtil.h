#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nam/DSP.h>

namespace kittest
{
inline std::string fixture(const std::string& rel) { return std::string(KIT_FIXTURES) + "/" + rel; }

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
