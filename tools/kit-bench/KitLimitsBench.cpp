// kelvaro-kit-limits: for each architecture and each way a file can be heavy (wide, deep, long prewarm,
// many submodels, a large JSON text), the heaviest file the kit accepts, found by searching its size
// against the kit's own checks, then loaded, reset and run for one second of audio at 48 kHz in a fresh
// process each: load, reset and run time, and peak resident memory. The kit promises that every file
// it accepts does this within 10 s of one core and 1 GiB (nam/Limits.h).
//
//   kelvaro-kit-limits                 the whole table
//   kelvaro-kit-limits WORD            the rows whose name holds WORD (e.g. LSTM)
//   kelvaro-kit-limits --measure FILE  one file (what the table runs per row)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <nam/Limits.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../../tests/common/SyntheticModels.h"

namespace
{
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Loads, resets and runs one second of a tone; prints "load reset run peakMB prewarm". A container
// then plays every submodel once, so that the peak holds all their buffers.
int measure(const std::string& path)
{
  const rlimit addressSpace{4ull << 30, 4ull << 30}; // a runaway fails on its own
  setrlimit(RLIMIT_AS, &addressSpace);
  try
  {
    auto start = Clock::now();
    auto model = nam::loadModelFile(path);
    const double load = secondsSince(start);
    start = Clock::now();
    model->Reset(48000.0, 512);
    const double reset = secondsSince(start);
    std::vector<double> x(48000), y(48000);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(2.0 * M_PI * 220.0 * (double)i / 48000.0);
    start = Clock::now();
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
      double* in = x.data() + pos;
      double* out = y.data() + pos;
      model->process(&in, &out, (int)std::min<size_t>(512, x.size() - pos));
    }
    const double run = secondsSince(start);
    bool finite = true;
    for (double v : y)
      finite = finite && std::isfinite(v);
    if (auto* c = dynamic_cast<nam::SlimmableContainer*>(model.get()))
      for (int i = 0; i < c->NumSubmodels(); ++i)
        c->setSize(((double)i + 0.5) / c->NumSubmodels());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.3f %.3f %.1f %lld %d\n", load, reset, run, (double)usage.ru_maxrss / 1024.0,
                (long long)model->PrewarmSamples(), finite ? 1 : 0);
    return 0;
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// The search ranges end where the weights reach kMaxWeights, so that no candidate is refused for its
// weight count alone (nor costs gigabytes to write out).
struct Family
{
  const char* name;
  const char* shape; // printf format of the searched size
  int lo, hi; // the search range; lo must be accepted
  std::function<json(int)> make;
};

// Through a file, as a user's file goes: the text limits apply to files only.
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

// The largest size in [lo, hi] the kit accepts (sizes are accepted up to a point, refused after).
int heaviest(const Family& f, const std::string& path)
{
  int lo = f.lo, hi = f.hi;
  if (accepted(f.make(hi), path))
    return hi;
  while (hi - lo > 1)
  {
    const int mid = lo + (hi - lo) / 2;
    (accepted(f.make(mid), path) ? lo : hi) = mid;
  }
  return lo;
}

// A small model whose notes hold `count` copies of `item` (an array of them, or with `object` set an
// object of that many members): the JSON at the text limits, the most expensive kinds to hold once parsed.
std::string withNotes(std::int64_t count, const char* item, bool object)
{
  std::string text = synth::waveNet({}).dump();
  text.pop_back();
  text += object ? ",\"notes\":{" : ",\"notes\":[";
  char buf[64];
  for (std::int64_t i = 0; i < count; ++i)
  {
    if (object)
      std::snprintf(buf, sizeof buf, "%s\"%07lld\":%s", i ? "," : "", (long long)i, item);
    else
      std::snprintf(buf, sizeof buf, "%s%s", i ? "," : "", item);
    text += buf;
  }
  return text + (object ? "}}" : "]}");
}

std::vector<Family> families()
{
  using synth::WaveNetShape;
  const std::vector<int> doubling{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
  const long rf = nam::limits::kMaxReceptiveField;
  return {
    {"WaveNet, 10 layers kernel 3", "%d channels", 1, 220,
     [=](int c) { return synth::waveNet({c, doubling, 3}); }},
    {"WaveNet, receptive field at the limit", "%d channels", 1, 256,
     [=](int c) { return synth::waveNet({c, synth::spread(rf, 8), 2}); }},
    {"WaveNet, 64 arrays of narrow layers", "64 x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({1, std::vector<int>((size_t)n, 1), 2, 64}); }},
    {"WaveNet, gated LeakyReLU", "%d channels", 1, 200,
     [=](int c) { return synth::waveNet({c, doubling, 3, 1, "LeakyReLU", true}); }},
    {"ConvNet, 8 blocks", "%d channels", 1, 380,
     [](int c) { return synth::convNet(c, {1, 2, 4, 8, 16, 32, 64, 128}); }},
    {"ConvNet, receptive field at the limit", "%d channels", 1, 380,
     [=](int c) { return synth::convNet(c, synth::spread(rf, 8)); }},
    {"ConvNet, 1024 blocks", "%d channels", 1, 32,
     [](int c) { return synth::convNet(c, std::vector<int>(1024, 1)); }},
    {"LSTM, one layer at 48 kHz", "hidden %d", 1, 720, [](int h) { return synth::lstm(1, h, 48000.0); }},
    {"LSTM, prewarm at the limit", "hidden %d", 1, 720,
     [=](int h) { return synth::lstm(1, h, 2.0 * (double)nam::limits::kMaxPrewarmSamples); }},
    {"LSTM, hidden 4, many layers", "%d layers", 1, 1024, [](int n) { return synth::lstm(n, 4, 48000.0); }},
    {"Linear", "receptive field %d", 1, (int)rf, [](int r) { return synth::linear(r); }},
    {"Container of long-history WaveNets", "%d x 4 channels", 1, 64,
     [=](int n) { return synth::container(std::vector<json>((size_t)n, synth::waveNet({4, synth::spread(rf, 8), 2}))); }},
    {"Container, 64 x 64 x n one-tap Linears", "n = %d", 1, 64,
     [](int n) {
       const json inner = synth::container(std::vector<json>((size_t)n, synth::linear(1)));
       const json middle = synth::container(std::vector<json>(64, inner));
       return synth::container(std::vector<json>(64, middle));
     }},
  };
}

struct Measured
{
  double load = 0, reset = 0, run = 0, peak = 0;
  long long prewarm = 0;
  int finite = 0;
  bool ok = false;
};

Measured runChild(const char* self, const std::string& path)
{
  Measured m;
  const std::string command = "\"" + std::string(self) + "\" --measure \"" + path + "\"";
  FILE* child = popen(command.c_str(), "r");
  char line[512] = {};
  while (child != nullptr && std::fgets(line, sizeof line, child) != nullptr)
    m.ok = std::sscanf(line, "%lf %lf %lf %lf %lld %d", &m.load, &m.reset, &m.run, &m.peak, &m.prewarm, &m.finite) == 6;
  m.ok = (child != nullptr && pclose(child) == 0) && m.ok;
  return m;
}

void printRow(const char* name, const std::string& shape, const std::string& path, const Measured& m)
{
  const double mb = (double)std::filesystem::file_size(path) / 1e6;
  if (!m.ok)
  {
    std::printf("%-40s %-22s %8.1f  failed\n", name, shape.c_str(), mb);
    return;
  }
  const double total = m.load + m.reset + m.run;
  const bool within = total <= 10.0 && m.peak <= 1024.0 && m.finite;
  std::printf("%-40s %-22s %8.1f %8lld %7.2f %7.2f %7.2f %7.2f %8.0f  %s\n", name, shape.c_str(), mb, m.prewarm, m.load,
              m.reset, m.run, total, m.peak, within ? "yes" : "NO");
  std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--measure")
    return measure(argv[2]);

  const auto dir = std::filesystem::temp_directory_path() / ("kelvaro-kit-limits-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("%-40s %-22s %8s %8s %7s %7s %7s %7s %8s  %s\n", "heaviest accepted file", "size", "file MB", "prewarm",
              "load s", "reset s", "run 1 s", "total s", "peak MB", "within 10 s and 1 GiB");
  const std::string only = argc == 2 ? argv[1] : "";
  for (const Family& f : families())
  {
    if (std::string(f.name).find(only) == std::string::npos)
      continue;
    const std::string path = (dir / "model.nam").string();
    const int n = heaviest(f, path);
    char shape[64];
    std::snprintf(shape, sizeof shape, f.shape, n);
    std::ofstream(path) << f.make(n).dump();
    printRow(f.name, shape, path, runChild(argv[0], path));
  }
  // room for the model's own values and members
  const std::int64_t values = nam::limits::kMaxJsonValues - 4096, members = nam::limits::kMaxJsonMembers - 4096;
  const struct
  {
    const char* name;
    std::int64_t count;
    const char* item;
    bool object;
  } texts[] = {{"JSON text: numbers at the value limit", values, "0.123456789", false},
               {"JSON text: strings at the value limit", values, "\"\"", false},
               {"JSON text: members at their limit", members, "0", true}};
  for (const auto& t : texts)
  {
    if (std::string(t.name).find(only) == std::string::npos)
      continue;
    const std::string path = (dir / "text.nam").string();
    std::ofstream(path) << withNotes(t.count, t.item, t.object);
    printRow(t.name, std::to_string(t.count) + (t.object ? " members" : " values"), path, runChild(argv[0], path));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
