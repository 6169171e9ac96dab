// nam-run MODEL.nam IN.f64 OUT.f64 [--block N | --pattern a,b,c,...] [--rate HZ] [--submodel-value X]
// Loads a model through the kit's file loader, resets it with (rate, largest block) and processes raw
// little-endian float64 mono input in the given blocks, writing raw float64 output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

namespace
{
int usage()
{
  std::cerr << "usage: nam-run MODEL.nam IN.f64 OUT.f64 [--block N | --pattern a,b,c,...] [--rate HZ] "
               "[--submodel-value X]\n";
  return 2;
}

// Accepts only a whole decimal string with nothing after the number, in the range 1 to 16777216 (1
// << 24). Empty text, zero, negatives and trailing characters all fail and leave out untouched.
bool parseInt(const std::string& s, int& out)
{
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0' || v < 1 || v > (1 << 24))
    return false;
  out = (int)v;
  return true;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 4)
    return usage();
  const std::string modelPath = argv[1], inPath = argv[2], outPath = argv[3];
  // With no options, the input runs in 512-sample blocks at 48000 Hz.
  std::vector<int> pattern{512};
  double rate = 48000.0;
  bool haveSize = false;
  double sizeValue = 1.0;
  for (int i = 4; i < argc; ++i)
  {
    const std::string a = argv[i];
    // Every option takes a value, so an option in last position without one is a usage error; a
    // later --block or --pattern replaces an earlier one.
    if (i + 1 >= argc)
      return usage();
    const std::string v = argv[++i];
    if (a == "--block")
    {
      pattern.assign(1, 0);
      if (!parseInt(v, pattern[0]))
        return usage();
    }
    else if (a == "--pattern")
    {
      pattern.clear();
      std::stringstream ss(v);
      std::string item;
      // Each comma-separated item must pass parseInt, so "64,,128" fails on the empty item.
      while (std::getline(ss, item, ','))
      {
        int n = 0;
        if (!parseInt(item, n))
          return usage();
        pattern.push_back(n);
      }
      if (pattern.empty())
        return usage();
    }
    else if (a == "--rate")
      rate = std::atof(v.c_str());
    else if (a == "--submodel-value")
    {
      haveSize = true;
      sizeValue = std::atof(v.c_str());
    }
    else
      return usage();
  }

  std::unique_ptr<nam::DSP> model;
  try
  {
    model = nam::loadModelFile(modelPath);
  }
  catch (const std::exception& e)
  {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  if (haveSize)
  {
    // Only a SlimmableContainer takes a submodel value; for any other model the option is refused
    // rather than ignored.
    auto* c = dynamic_cast<nam::SlimmableContainer*>(model.get());
    if (!c)
    {
      std::cerr << "--submodel-value needs a SlimmableContainer model" << std::endl;
      return 1;
    }
    try
    {
      c->setSize(sizeValue);
    }
    catch (const std::exception& e)
    {
      std::cerr << e.what() << std::endl;
      return 1;
    }
  }

  std::ifstream in(inPath, std::ios::binary);
  if (!in)
  {
    std::cerr << "cannot read " << inPath << std::endl;
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Input bytes are copied into doubles in host byte order, and trailing bytes short of a full
  // double are dropped, so a 20-byte file gives two samples. An empty file produces an empty
  // output file.
  std::vector<double> x(bytes.size() / sizeof(double)), y(x.size());
  std::copy(bytes.begin(), bytes.begin() + (long)(x.size() * sizeof(double)), reinterpret_cast<char*>(x.data()));

  // Resetting with the largest block means no later process call exceeds the size the model was
  // prepared for.
  const int largest = *std::max_element(pattern.begin(), pattern.end());
  try
  {
    model->Reset(rate, largest); // refused when the model's buffers for that block would be too large
  }
  catch (const std::exception& e)
  {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  size_t pos = 0, k = 0;
  while (pos < x.size())
  {
    // Blocks cycle through the pattern and the last one is cut to what remains: pattern 3,5 over
    // 10 samples gives blocks of 3, 5 and 2.
    const int n = (int)std::min<size_t>((size_t)pattern[k % pattern.size()], x.size() - pos);
    double* ip = x.data() + pos;
    double* op = y.data() + pos;
    // Mono: each pointer array holds a single channel pointer, aimed at the current offset in
    // input and output.
    model->process(&ip, &op, n);
    pos += (size_t)n;
    ++k;
  }
  std::ofstream out(outPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(y.data()), (std::streamsize)(y.size() * sizeof(double)));
  if (!out)
  {
    std::cerr << "cannot write " << outPath << std::endl;
    return 1;
  }
  return 0;
}
