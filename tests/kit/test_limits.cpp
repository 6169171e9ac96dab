// Every limit of nam/Limits.h at its value (the file loads, resets and runs to finite output) and one
// past it (refused, naming the limit): a limit set below what it claims to allow would refuse real
// models unnoticed if only the refusing side were tested. The budgets, which have no single file at
// their value, are found by searching the largest file they accept.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sys/resource.h>

#include <nam/Limits.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../common/ChildProcess.h"
#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"

using json = nlohmann::json;
using namespace kittest;
namespace lim = nam::limits;

namespace
{
// The refusal's message, or "<loaded>" with the model in `model`.
std::string load(const std::string& text, std::unique_ptr<nam::DSP>* model = nullptr)
{
  const ScratchFile file("model.nam", text);
  try
  {
    auto m = nam::loadModelFile(file.path());
    if (model)
      *model = std::move(m);
    return "<loaded>";
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
}

json smallWaveNet() { return synth::waveNet({2, {1, 2}, 3}); }

// The small model with `notes` added as raw JSON text.
std::string withNotes(const std::string& notes)
{
  std::string text = smallWaveNet().dump();
  text.pop_back();
  return text + ",\"notes\":" + notes + "}";
}

// Values, containers (objects and arrays) and object members of a parsed document.
struct Counts
{
  std::int64_t values = 0, containers = 0, members = 0;
};
Counts count(const json& j)
{
  Counts c;
  std::vector<const json*> stack{&j};
  while (!stack.empty())
  {
    const json* v = stack.back();
    stack.pop_back();
    ++c.values;
    if (v->is_structured())
    {
      ++c.containers;
      if (v->is_object())
        c.members += (std::int64_t)v->size();
      for (const auto& child : *v)
        stack.push_back(&child);
    }
  }
  return c;
}

// `n` copies of `item`, comma-separated.
std::string repeated(const std::string& item, std::int64_t n)
{
  std::string s;
  s.reserve((size_t)std::max<std::int64_t>(n, 0) * (item.size() + 1));
  for (std::int64_t i = 0; i < n; ++i)
    s += (i ? "," : "") + item;
  return s;
}

// The small model with notes that bring its count of `what` to `total`; notes(n) adds n of them.
std::string notesUpTo(std::int64_t total, std::int64_t Counts::*what, const std::function<std::string(std::int64_t)>& notes)
{
  const std::int64_t withoutNotes = count(json::parse(withNotes(notes(1)))).*what - 1;
  return withNotes(notes(total - withoutNotes));
}

std::string nestedContainers(int levels)
{
  json m = smallWaveNet();
  for (int i = 0; i < levels; ++i)
    m = synth::container({m});
  return m.dump();
}

// A ConvNet of one channel and seven ReLU blocks, each multiplying by `w`: its output for a held +1
// reaches w^7, which is also its computed worst case.
json sevenGains(float w)
{
  json weights = json::array();
  for (int b = 0; b < 7; ++b)
    weights.insert(weights.end(), {0.0f, w, 0.0f}); // delayed tap, current tap, bias
  weights.insert(weights.end(), {1.0f, 0.0f});
  return synth::record("ConvNet", {{"channels", 1}, {"dilations", std::vector<int>(7, 1)}, {"batchnorm", false}, {"activation", "ReLU"}},
                       weights);
}

struct Limit
{
  const char* name;
  std::function<std::string(bool past)> file; // at the value, or one past it
  std::string refusal; // part of the message one past it
};

std::vector<Limit> limitTable()
{
  // seven gains in a row take the largest input a model can be handed to the signal limit
  const double gainToTheLimit = std::pow(lim::kMaxSignalMagnitude / lim::kMaxModelInputMagnitude, 1.0 / 7.0);
  return {
    {"file bytes",
     [](bool past) {
       std::string text = smallWaveNet().dump();
       return text + std::string((size_t)(lim::kMaxFileBytes - (std::int64_t)text.size() + past), ' ');
     },
     "the file is larger than the limit of 67108864 bytes"},
    {"JSON depth", [](bool past) { return withNotes(std::string(127 + past, '[') + std::string(127 + past, ']')); },
     "nesting depth exceeds the limit of 128"},
    {"JSON string bytes", [](bool past) { return withNotes("\"" + std::string((size_t)lim::kMaxJsonStringBytes + past, 'x') + "\""); },
     "a string of 65537 bytes exceeds the limit of 65536 bytes"},
    {"JSON values",
     [](bool past) {
       return notesUpTo(lim::kMaxJsonValues + past, &Counts::values, [](std::int64_t n) { return "[" + repeated("0", n - 1) + "]"; });
     },
     "the number of values exceeds the limit of 4194304"},
    {"JSON objects and arrays",
     [](bool past) {
       return notesUpTo(lim::kMaxJsonContainers + past, &Counts::containers, [](std::int64_t n) { return "[" + repeated("[0]", n - 1) + "]"; });
     },
     "the number of objects and arrays exceeds the limit of 65536"},
    {"JSON object members",
     [](bool past) {
       return notesUpTo(lim::kMaxJsonMembers + past, &Counts::members, [](std::int64_t n) {
         std::string s = "{";
         for (std::int64_t i = 0; i < n; ++i)
           s += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
         return s + "}";
       });
     },
     "the number of object members exceeds the limit of 262144"},
    {"weights (a container's own list)",
     [](bool past) {
       json c = synth::container({smallWaveNet()});
       c["weights"] = std::vector<float>((size_t)lim::kMaxWeights + past, 0.0f);
       return c.dump();
     },
     "\"weights\" holds 2097153 values, above the limit of 2097152"},
    {"channels", [](bool past) { return synth::convNet(lim::kMaxChannels + past, {1}).dump(); }, "ConvNet: channels (1025)"},
    {"kernel size", [](bool past) { return synth::waveNet({1, {1}, lim::kMaxKernelSize + past}).dump(); },
     "Layer array 0: kernel_size (4097) exceeds the limit of 4096"},
    // LeakyReLU: 1024 one-channel layers of tanh are beyond the work budget (priced for calls of one frame)
    {"layers", [](bool past) { return synth::waveNet({1, std::vector<int>((size_t)lim::kMaxLayers + past, 1), 1, 1, "LeakyReLU"}).dump(); },
     "1025 layers exceed the limit of 1024"},
    // Tanh: 1024 one-channel blocks run a second in about 2 s, so the work budget must not refuse them
    {"ConvNet blocks", [](bool past) { return synth::convNet(1, std::vector<int>((size_t)lim::kMaxLayers + past, 1)).dump(); },
     "ConvNet: 1025 dilations exceed the limit of 1024"},
    {"layer arrays", [](bool past) { return synth::waveNet({1, {1}, 2, lim::kMaxLayerArrays + past}).dump(); },
     "65 layer arrays exceed the limit of 64"},
    {"receptive field", [](bool past) { return synth::waveNet({1, {(int)lim::kMaxReceptiveField + past}, 2}).dump(); },
     "dilation (262144) exceeds the limit of 262143"},
    {"prewarm", [](bool past) { return synth::lstm(1, 4, 2.0 * (double)(lim::kMaxPrewarmSamples + past)).dump(); },
     "a prewarm of half a second, more than the limit of 262144 samples"},
    {"submodels", [](bool past) { return synth::container(std::vector<json>((size_t)lim::kMaxSubmodels + past, smallWaveNet())).dump(); },
     "65 submodels exceed the limit of 64"},
    {"models inside containers", [](bool past) { return nestedContainers(lim::kMaxModelNesting - 1 + past); },
     "Models nested inside containers exceed the limit of 8 levels"},
    {"weight magnitude",
     [](bool past) {
       json m = synth::linear(2);
       m["weights"][1] = past ? lim::kMaxParameterMagnitude + 1 : -lim::kMaxParameterMagnitude;
       return m.dump();
     },
     "weight 1 (1000001) exceeds the limit of 1000000 in magnitude"},
    {"activation parameter magnitude",
     [](bool past) {
       json m = synth::convNet(2, {1}, "LeakyReLU");
       m["config"]["activation"] = {{"type", "LeakyReLU"}, {"negative_slope", past ? 1000001.0 : 1e6}};
       return m.dump();
     },
     "LeakyReLU: negative_slope (1000001) exceeds the limit of 1000000 in magnitude"},
    {"signal magnitude", [=](bool past) { return sevenGains((float)(gainToTheLimit * (past ? 1.001 : 0.999))).dump(); },
     "ConvNet: block 6, convolution: the signal could reach"},
  };
}

TEST(Limits, EachLoadsAtItsValueAndIsRefusedOnePast)
{
  std::vector<double> x(2048);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = i < 1024 ? std::sin(0.03 * (double)i) : lim::kMaxModelInputMagnitude; // ends on the signal limit's worst case
  for (const Limit& limit : limitTable())
  {
    std::unique_ptr<nam::DSP> m;
    ASSERT_EQ(load(limit.file(false), &m), "<loaded>") << limit.name << " at its value";
    m->Reset(48000.0, 512);
    const auto y = run(*m, x, {512});
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); })) << limit.name;
    const std::string past = load(limit.file(true));
    EXPECT_NE(past.find(limit.refusal), std::string::npos) << limit.name << " one past its value: " << past;
  }
}

// Files within every size limit whose reset ran for minutes: refused at load by the budgets, named.
// Built as records in memory (the budgets check those as they check files): 2 M weights as text
// would take longer to write and read than the checks themselves.
TEST(Limits, FilesWhosePrewarmRanForMinutesAreRefused)
{
  const struct
  {
    const char* name;
    json file;
    std::string refusal;
  } rows[] = {
    {"LSTM of hidden size 720 (2.08 M weights) at 524287 Hz", synth::lstm(1, 720, 524287.0),
     "LSTM: a prewarm of 262143 samples and one second of audio would take"},
    {"ConvNet of 1022 channels over 262143 samples", synth::convNet(1022, {131072, 131071}), "ConvNet: the buffers would take"},
    {"WaveNet of 256 channels x 7 layers over 262142 samples", synth::waveNet({256, synth::spread(262142, 7), 2}),
     "WaveNet: the buffers would take"},
  };
  for (const auto& row : rows)
  {
    std::string refusal = "<loaded>";
    try
    {
      nam::createDSP(nam::modelDataFromJson(row.file, row.name));
    }
    catch (const std::runtime_error& e)
    {
      refusal = e.what();
    }
    EXPECT_NE(refusal.find(row.refusal), std::string::npos) << row.name << ": " << refusal;
  }
}

// The largest size in [1, hi] whose model loads (sizes load up to a point and are refused after).
int largestLoading(int hi, const std::function<json(int)>& make)
{
  int lo = 1;
  while (hi - lo > 1)
  {
    const int mid = lo + (hi - lo) / 2;
    (load(make(mid).dump()) == "<loaded>" ? lo : hi) = mid;
  }
  return lo;
}

// The budgets bind near their values: the largest file they accept uses most of the budget, and the
// next size up is refused by the budget itself, not by some other limit on the way.
TEST(Limits, TheBudgetsBindNearTheirValues)
{
  // work: one LSTM layer at 48 kHz, by hidden size
  auto lstm = [](int h) { return synth::lstm(1, h, 48000.0); };
  const int h = largestLoading(720, lstm);
  std::unique_ptr<nam::DSP> m;
  ASSERT_EQ(load(lstm(h).dump(), &m), "<loaded>");
  const double work = m->WorkPerSample() * (double)(m->PrewarmSamples() + lim::kMaxPrewarmRounding - 1 + lim::kWorkSecondSamples);
  EXPECT_GT(work, 0.9 * lim::kMaxWork) << "hidden " << h;
  EXPECT_NE(load(lstm(h + 1).dump()).find("above the work limit of 30000000000"), std::string::npos);

  // memory: long-history WaveNets in one container, by count
  const json longHistory = synth::waveNet({4, synth::spread(lim::kMaxReceptiveField, 8), 2});
  auto container = [&](int n) { return synth::container(std::vector<json>((size_t)n, longHistory)); };
  const int n = largestLoading(lim::kMaxSubmodels, container);
  ASSERT_EQ(load(longHistory.dump(), &m), "<loaded>");
  EXPECT_GT((double)n * (double)m->BufferBytes(nam::DSP::kMaxChunkFrames), 0.9 * (double)lim::kMaxModelBytes) << n << " submodels";
  EXPECT_NE(load(container(n + 1).dump()).find("above the memory limit of 536870912 bytes"), std::string::npos);
}

// A weight list counts against the memory budget before it is read: with the budget filled by a first
// submodel, the next one's list is refused for its size before a value of it is read (the last one, beyond
// the magnitude limit, would otherwise be named) or the list is allocated.
TEST(Limits, AWeightListIsReservedBeforeItIsRead)
{
  // one layer of 172 channels: its history grows by 2 kB a sample of dilation and passes the budget
  // before the dilation limit (ReLU keeps its work within the work budget)
  auto history = [](int dilation) { return synth::container({synth::waveNet({172, {dilation}, 2, 1, "ReLU"})}); };
  const int fits = largestLoading((int)lim::kMaxReceptiveField, history);
  ASSERT_NE(load(history(fits + 1).dump()).find("above the memory limit"), std::string::npos) << "dilation " << fits + 1;

  json file = history(fits);
  json linear = synth::linear((int)lim::kMaxReceptiveField); // 1 MB of weights
  linear["weights"].back() = 1e39;
  file["config"]["submodels"].push_back({{"max_value", 2.0}, {"model", linear}});
  const std::string refusal = load(file.dump());
  EXPECT_NE(refusal.find("Linear: the weights would take 1048576 bytes"), std::string::npos) << refusal;
}

// A prewarm is rounded up to whole blocks as the reference does, unless that adds kMaxPrewarmRounding
// samples or more: an LSTM with a one-sample prewarm is then in the state of 8192 zeros after a reset
// with blocks of 8192, and of one zero with blocks of 8193.
TEST(Limits, ThePrewarmIsRoundedToBlocksUpToItsLimit)
{
  json file = synth::lstm(1, 4, 48000.0);
  file.erase("sample_rate"); // an unknown rate: a prewarm of one sample
  for (int block : {(int)lim::kMaxPrewarmRounding, (int)lim::kMaxPrewarmRounding + 1})
  {
    std::unique_ptr<nam::DSP> warmed, manual;
    ASSERT_EQ(load(file.dump(), &warmed), "<loaded>");
    ASSERT_EQ(load(file.dump(), &manual), "<loaded>");
    ASSERT_EQ(warmed->PrewarmSamples(), 1);
    warmed->Reset(48000.0, block);
    manual->SetPrewarmOnReset(false);
    manual->Reset(48000.0, block);
    const size_t fed = block == lim::kMaxPrewarmRounding ? (size_t)block : 1;
    run(*manual, std::vector<double>(fed, 0.0), {block});
    const auto x = std::vector<double>(256, 0.25);
    EXPECT_EQ(run(*warmed, x, {256}), run(*manual, x, {256})) << "blocks of " << block;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false; // the sanitizer reserves terabytes of address space
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Files of many small submodels that took about a gigabyte when every one-tap Linear was built with a
// history for 4096-frame blocks: loaded, reset and run in a child limited to 768 MB of address space,
// far above what they need now and below what they took.
TEST(Limits, ManySmallSubmodelsTakeLittleMemory)
{
  if (!kAddressSpaceLimitWorks)
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  const json linears = synth::container(std::vector<json>(3, synth::linear(1)));
  std::vector<json> mixed(50, linears);
  mixed.push_back(json::parse(std::ifstream(fixture("models/wavenet.nam"))));
  const struct
  {
    const char* name;
    json middle; // 64 of them in the file
  } rows[] = {
    {"10752 one-tap Linears (1.4 MB of text, 0.9 GB before)", synth::container(std::vector<json>(56, linears))},
    {"9600 one-tap Linears and 64 WaveNets", synth::container(mixed)},
  };
  for (const auto& row : rows)
  {
    const std::string text = synth::container(std::vector<json>(64, row.middle)).dump();
    const ChildOutcome outcome = runInChild(
      [&] {
        const rlimit space{768ull << 20, 768ull << 20};
        setrlimit(RLIMIT_AS, &space);
        std::unique_ptr<nam::DSP> m;
        const std::string loaded = load(text, &m);
        if (loaded != "<loaded>")
        {
          std::fprintf(stderr, "%s\n", loaded.c_str());
          return 1;
        }
        auto& c = dynamic_cast<nam::SlimmableContainer&>(*m);
        for (int i = 0; i < c.NumSubmodels(); ++i) // every submodel prepared at once
          c.setSize(((double)i + 0.5) / c.NumSubmodels());
        m->Reset(48000.0, 512);
        run(*m, std::vector<double>(4800, 0.5), {512});
        return 0;
      },
      120);
    EXPECT_TRUE(outcome.exitedWith(0)) << row.name << ": " << outcome.describe();
  }
}
} // namespace

// kB of this process's resident size, now ("VmRSS") or at its peak ("VmHWM").
long residentKB(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0)
      return std::stol(line.substr(key.size()));
  return -1;
}

// A file at the memory budget (one layer over the longest history, 168 channels) whose notes hold
// nearly as many empty strings as the text limits allow, the dearest document to parse. Its buffers
// took twice their size when a host's block grew (the new ones were allocated while the old ones were
// held), and the parsed document's pages stayed with the process after it was freed: 1.3 GB. Loaded,
// reset at growing and shrinking blocks and run in a child: resident memory stays far below 1 GiB at
// its peak, and right after the load holds little more than the model (under 100 MB, the document
// took 0.2 GB).
TEST(Limits, ResetsAtNewBlockSizesAndALargeDocumentStayWithinOneGibibyte)
{
  if (!kAddressSpaceLimitWorks) // the sanitizer's shadow and quarantine hold freed memory
    GTEST_SKIP() << "resident sizes mean nothing under AddressSanitizer";
  synth::ArrayShape longHistory{168, {(int)lim::kMaxReceptiveField - 1}, 2};
  longHistory.bottleneck = 8; // the buffers of 168 channels, and little work
  const json model = synth::waveNetArrays({longHistory});
  std::string text = model.dump();
  text.pop_back();
  const std::int64_t strings = lim::kMaxJsonValues - count(model).values - 16;
  text += ",\"notes\":[" + repeated("\"\"", strings) + "]}";
  const ScratchFile file("model.nam", text);
  text.clear();
  text.shrink_to_fit();
  const ChildOutcome outcome = runInChild(
    [&] {
      const rlimit space{3ull << 30, 3ull << 30}; // a runaway fails on its own
      setrlimit(RLIMIT_AS, &space);
      std::unique_ptr<nam::DSP> m;
      try
      {
        m = nam::loadModelFile(file.path());
      }
      catch (const std::exception& e)
      {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
      }
      const long afterLoad = residentKB("VmRSS");
      m->SetPrewarmOnReset(false); // the prewarm changes no buffer; it only takes time
      for (int block : {256, 512, 1, 4096, 64})
      {
        m->Reset(48000.0, block);
        run(*m, std::vector<double>(1024, 0.5), {block});
      }
      const long peak = residentKB("VmHWM");
      std::fprintf(stderr, "resident after the load %ld kB, peak %ld kB\n", afterLoad, peak);
      return (afterLoad < (100L << 10) ? 0 : 2) | (peak < (1024L << 10) ? 0 : 4);
    },
    120);
  EXPECT_TRUE(outcome.exitedWith(0)) << outcome.describe() << " (2: the document's memory kept, 4: peak above 1 GiB)";
}

// An inactive head1x1 or layer1x1 has no weights, and gets no storage: one channel with a bottleneck of
// 1024 held a 1024 x 1024 head1x1 matrix per layer that no weight backed (4 MB a layer, 160 MB for
// these 40 layers, and 1.2 GB refused for 300). Loaded, reset and run in a child, the model adds far
// less than that to the resident size.
TEST(Limits, InactiveOneByOnesTakeNoMemory)
{
  if (!kAddressSpaceLimitWorks)
    GTEST_SKIP() << "resident sizes mean nothing under AddressSanitizer";
  nam::ModelData wide;
  wide.version = "0.6.0";
  wide.architecture = "WaveNet";
  wide.config = {{"head_scale", 1.0},
                 {"layers",
                  {{{"input_size", 1}, {"condition_size", 1}, {"channels", 1}, {"bottleneck", 1024}, {"kernel_size", 1},
                    {"dilations", std::vector<int>(40, 1)}, {"activation", "LeakyReLU"}, {"head_size", 1}, {"head_bias", false},
                    {"head1x1", {{"active", false}, {"out_channels", 1024}, {"groups", 1}}}}}}};
  wide.weights.assign(1 + 40 * (1024 + 1024 + 1024 + 1024 + 1) + 1024 + 1, 0.01f);
  const ChildOutcome outcome = runInChild(
    [&] {
      const long before = residentKB("VmRSS");
      std::unique_ptr<nam::DSP> m;
      try
      {
        m = nam::createDSP(wide);
      }
      catch (const std::exception& e)
      {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
      }
      m->Reset(48000.0, 512);
      run(*m, std::vector<double>(4800, 0.5), {512});
      const long added = residentKB("VmRSS") - before;
      std::fprintf(stderr, "resident size added by the model: %ld kB\n", added);
      return added < (40L << 10) ? 0 : 2;
    },
    120);
  EXPECT_TRUE(outcome.exitedWith(0)) << outcome.describe() << " (2: the inactive head1x1 took memory)";
}
