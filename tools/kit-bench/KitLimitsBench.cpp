// kelvaro-kit-limits: for each architecture and each way a file can be heavy (wide, deep, long prewarm,
// many submodels, a large JSON text, all of these in one container), the heaviest file the kit accepts,
// found by searching its size against the kit's own checks, then loaded, reset and run for one second
// of audio at 48 kHz in a fresh process each: load, reset and run time, and peak resident memory. The
// kit promises that every file it accepts does this within 10 s of one core and 1 GiB (nam/Limits.h).
//
//   kelvaro-kit-limits                 the whole table
//   kelvaro-kit-limits WORD            the rows whose name holds WORD (e.g. LSTM)
//   kelvaro-kit-limits --measure FILE BLOCK   one file in calls of BLOCK frames (what a row runs)
//
// Every row runs at blocks of 512 frames and of one frame: calls of one frame cost each layer its
// fixed overhead once a sample, which the work estimate has to price as well.
//
// The rows named "subnormal: ..." run the file of the row they name with every weight replaced by a
// tiny one (see SubnormalWeights.h): its signals sit below float's normal range, where each operation
// costs an x86 CPU a microcode assist unless the kit flushes them. This program never sets the
// floating-point mode itself, as a tool on the kit would not.
#include <algorithm>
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
#include "BudgetContainer.h"
#include "HeaviestSearch.h"
#include "SubnormalWeights.h"

namespace
{
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Loads, resets and runs one second of a tone in calls of `block` frames; prints "load reset run
// peakMB prewarm finite work", work being the budget's estimate of what it plays. A container then
// plays every submodel once, so that the peak holds all their buffers.
int measure(const std::string& path, int block)
{
  const rlimit addressSpace{4ull << 30, 4ull << 30}; // a runaway fails on its own
  setrlimit(RLIMIT_AS, &addressSpace);
  try
  {
    auto start = Clock::now();
    auto model = nam::loadModelFile(path);
    const double load = secondsSince(start);
    start = Clock::now();
    model->Reset(48000.0, block);
    const double reset = secondsSince(start);
    std::vector<double> x(48000), y(48000);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(2.0 * M_PI * 220.0 * (double)i / 48000.0);
    start = Clock::now();
    for (size_t pos = 0; pos < x.size(); pos += (size_t)block)
    {
      double* in = x.data() + pos;
      double* out = y.data() + pos;
      model->process(&in, &out, (int)std::min<size_t>((size_t)block, x.size() - pos));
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
    std::printf("%.3f %.3f %.3f %.1f %lld %d %.4g\n", load, reset, run, (double)usage.ru_maxrss / 1024.0,
                (long long)model->PrewarmSamples(), finite ? 1 : 0, nam::EstimatedWork(*model));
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
  std::string name;
  const char* shape; // printf format of the searched size
  int lo, hi; // the search range; lo must be accepted
  std::function<json(int)> make;
};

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

// A wide-bottleneck row beyond its activation and layer count.
struct BottleneckShape
{
  int channels = 4;
  int width = 256;
  json gate = nullptr; // the gate's activation; null for ungated layers
  float scale = 0.05f; // of the weights
};

// `layers` layers of kernel 1 around a wide bottleneck: the activation's own cost, over the
// bottleneck's rows, is most of the work.
json wideBottleneck(int layers, const json& activation, const BottleneckShape& shape = {})
{
  synth::ArrayShape a{shape.channels, std::vector<int>((size_t)layers, 1), 1, activation, !shape.gate.is_null()};
  a.bottleneck = shape.width;
  a.gate = shape.gate;
  return synth::waveNetArrays({a}, shape.scale);
}

// PReLU with a slope list shorter than the bottleneck (PyTorch's default PReLU exports a list of one),
// around one channel and a bottleneck of 1021, a prime, so that lists of 2 and 3 end part-way through
// it. Gated, the gate takes the same list, so that both halves run it. The weights are small enough
// that the work budget, not the signal bound, stops the layers (a product of two PReLUs squares its
// bound layer after layer).
Family preluListFamily(int entries, bool gated)
{
  const std::vector<float> slopes{0.25f, 0.1f, 0.05f};
  const json activation = {{"type", "PReLU"}, {"negative_slopes", std::vector<float>(slopes.begin(), slopes.begin() + entries)}};
  const BottleneckShape shape{1, 1021, gated ? activation : json(), 0.002f};
  const std::string name = std::string("path: ") + (gated ? "gated " : "") + "PReLU list of "
                           + std::to_string(entries) + ", B 1021";
  return {name, "%d layers", 1, 256, [=](int n) { return wideBottleneck(n, activation, shape); }};
}

// The slope list of the model the budget container plays: a list of one, what PyTorch exports.
constexpr int kPlayedSlopes = 1;

// Four channels over a receptive field at the limit: buffers of about 13 MB for some 600 values.
json longHistoryWaveNet()
{
  return synth::waveNet({4, synth::spread(nam::limits::kMaxReceptiveField, 8), 2});
}

std::vector<Family> families()
{
  using synth::WaveNetShape;
  const std::vector<int> doubling{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
  const long rf = nam::limits::kMaxReceptiveField;
  std::vector<Family> rows = {
    {"WaveNet, 10 layers kernel 3", "%d channels", 1, 220,
     [=](int c) { return synth::waveNet({c, doubling, 3}); }},
    {"WaveNet, receptive field at the limit", "%d channels", 1, 256,
     [=](int c) { return synth::waveNet({c, synth::spread(rf, 8), 2}); }},
    {"WaveNet, 64 arrays of narrow layers", "64 x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({1, std::vector<int>((size_t)n, 1), 2, 64}); }},
    {"WaveNet, gated LeakyReLU", "%d channels", 1, 200,
     [=](int c) { return synth::waveNet({c, doubling, 3, 1, "LeakyReLU", true}); }},
    // one row per kernel path of the WaveNet, each at its heaviest accepted size
    {"path: 8-channel fused LeakyReLU", "4 arrays x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({8, std::vector<int>((size_t)n, 1), 3, 4, "LeakyReLU"}); }},
    {"path: 16-channel Tanh", "4 arrays x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({16, std::vector<int>((size_t)n, 1), 3, 4, "Tanh"}); }},
    {"path: 8-channel gated", "4 arrays x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({8, std::vector<int>((size_t)n, 1), 3, 4, "Tanh", true}); }},
    {"path: generic 24 channels", "4 arrays x %d layers", 1, 1024,
     [](int n) { return synth::waveNet({24, std::vector<int>((size_t)n, 1), 3, 4, "LeakyReLU"}); }},
    {"path: one channel, kernel 4096", "%d layers", 1, 64,
     [](int n) { return synth::waveNet({1, std::vector<int>((size_t)n, 1), 4096}); }},
    {"path: Fasttanh, bottleneck 256", "%d layers", 1, 1024,
     [](int n) { return wideBottleneck(n, "Fasttanh"); }},
    {"path: PReLU slope list, bottleneck 256", "%d layers", 1, 1024,
     [](int n) {
       return wideBottleneck(n, {{"type", "PReLU"}, {"negative_slopes", std::vector<float>(256, 0.1f)}});
     }},
  };
  for (bool gated : {false, true})
    for (int entries = 1; entries <= 3; ++entries)
      rows.push_back(preluListFamily(entries, gated));
  rows.insert(rows.end(), {
    {"path: Tanh, bottleneck 256", "%d layers", 1, 1024,
     [](int n) { return wideBottleneck(n, "Tanh"); }},
    {"path: LeakyReLU, bottleneck 256", "%d layers", 1, 1024,
     [](int n) { return wideBottleneck(n, "LeakyReLU"); }},
    {"path: dilated head, kernel 128", "64 arrays, dilation %d", 2, 32,
     [](int dh) {
       synth::ArrayShape a{4, {1}, 1, "Tanh"};
       a.headKernel = 128;
       a.headDilation = dh;
       return synth::waveNetArrays(std::vector<synth::ArrayShape>(64, a), 0.001f); // 512 head terms an array
     }},
    {"path: rechannel 512 to n channels", "n = %d", 1, 1020,
     [](int c) {
       synth::ArrayShape wide{512, {1}, 1, "Tanh"}, wider{c, {1}, 1, "Tanh"};
       wide.bottleneck = wider.bottleneck = 1;
       return synth::waveNetArrays({wide, wider});
     }},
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
     [](int n) { return synth::container(std::vector<json>((size_t)n, longHistoryWaveNet())); }},
    {"Container, 64 x 64 x n one-tap Linears", "n = %d", 1, 64,
     [](int n) {
       const json inner = synth::container(std::vector<json>((size_t)n, synth::linear(1)));
       const json middle = synth::container(std::vector<json>(64, inner));
       return synth::container(std::vector<json>(64, middle));
     }},
  });
  return rows;
}

// The rows that also run with subnormal weights: the generic WaveNet kernel, the activation loop over
// the widest bottleneck, the scalar ConvNet and Linear loops, and the longest prewarm (a reset).
bool hasSubnormalRow(const std::string& family)
{
  static const char* const rows[] = {"path: generic 24 channels", "path: PReLU list of 1, B 1021", "ConvNet, 8 blocks",
                                     "Linear", "WaveNet, receptive field at the limit"};
  for (const char* row : rows)
    if (family == row)
      return true;
  return false;
}

struct Measured
{
  double load = 0, reset = 0, run = 0, peak = 0, work = 0;
  long long prewarm = 0;
  int finite = 0;
  bool ok = false;
  double total() const { return load + reset + run; }
};

Measured runChild(const char* self, const std::string& path, int block)
{
  Measured m;
  const std::string command = "\"" + std::string(self) + "\" --measure \"" + path + "\" " + std::to_string(block);
  FILE* child = popen(command.c_str(), "r");
  char line[512] = {};
  while (child != nullptr && std::fgets(line, sizeof line, child) != nullptr)
    m.ok = std::sscanf(line, "%lf %lf %lf %lf %lld %d %lf", &m.load, &m.reset, &m.run, &m.peak, &m.prewarm, &m.finite,
                       &m.work)
           == 7;
  m.ok = (child != nullptr && pclose(child) == 0) && m.ok;
  return m;
}

// The file at blocks of 512 frames and of one frame: the work the estimate gives it, the times at
// both, and the larger peak.
void printRow(const char* self, const char* name, const std::string& shape, const std::string& path)
{
  const double mb = (double)std::filesystem::file_size(path) / 1e6;
  const Measured big = runChild(self, path, 512);
  const Measured one = big.ok ? runChild(self, path, 1) : Measured{};
  if (!big.ok || !one.ok)
  {
    std::printf("%-48s %-22s %8.1f  failed\n", name, shape.c_str(), mb);
    return;
  }
  const double peak = std::max(big.peak, one.peak);
  const bool within = big.total() <= 10.0 && one.total() <= 10.0 && peak <= 1024.0 && big.finite && one.finite;
  std::printf("%-48s %-22s %8.1f %8lld %7.1f | %6.2f %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %7.0f  %s\n", name,
              shape.c_str(), mb, big.prewarm, big.work / 1e9, big.load, big.reset, big.run, big.total(), one.reset,
              one.run, one.total(), peak, within ? "yes" : "NO");
  std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && std::string(argv[1]) == "--measure")
    return measure(argv[2], std::max(1, std::atoi(argv[3])));

  const auto dir = std::filesystem::temp_directory_path() / ("kelvaro-kit-limits-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("%-48s %-22s %8s %8s %7s | %-27s | %-20s | %7s  %s\n", "", "", "", "", "work", "blocks of 512, s",
              "blocks of 1, s", "", "");
  std::printf("%-48s %-22s %8s %8s %7s | %6s %6s %6s %6s | %6s %6s %6s | %7s  %s\n", "heaviest accepted file", "size",
              "file MB", "prewarm", "1e9", "load", "reset", "run 1s", "total", "reset", "run 1s", "total", "peak MB",
              "within 10 s and 1 GiB");
  const std::string only = argc == 2 ? argv[1] : "";
  for (const Family& f : families())
  {
    const std::string subnormalName = "subnormal: " + f.name;
    const bool plain = f.name.find(only) != std::string::npos;
    const bool subnormal = hasSubnormalRow(f.name) && subnormalName.find(only) != std::string::npos;
    if (!plain && !subnormal)
      continue;
    const std::string path = (dir / "model.nam").string();
    const int n = kitbench::heaviest(f.lo, f.hi, f.make, path);
    char shape[64];
    std::snprintf(shape, sizeof shape, f.shape, n);
    if (plain)
    {
      std::ofstream(path) << f.make(n).dump();
      printRow(argv[0], f.name.c_str(), shape, path);
    }
    if (subnormal)
    {
      std::ofstream(path) << kitbench::withSubnormalWeights(f.make(n)).dump();
      printRow(argv[0], subnormalName.c_str(), shape, path);
    }
  }
  const char* budgetContainer = "Container at both budgets, PReLU played";
  if (std::string(budgetContainer).find(only) != std::string::npos)
  {
    const std::string path = (dir / "container.nam").string();
    const Family played = preluListFamily(kPlayedSlopes, true);
    const kitbench::BudgetContainer c
      = kitbench::containerAtBothBudgets(played.make, played.lo, played.hi, longHistoryWaveNet(), path);
    std::ofstream(path) << c.file.dump();
    printRow(argv[0], budgetContainer, c.shape, path);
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
    printRow(argv[0], t.name, std::to_string(t.count) + (t.object ? " members" : " values"), path);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
