// No allocation in processing: global operator new/delete and malloc are replaced in this binary (under
// AddressSanitizer, which owns the allocator, they are counted through its allocation hook instead).
// The replacements can also fail a chosen allocation, to show how the kit runs out of memory, and keep
// the bytes asked for by the allocations still live, to hold a reservation against what it reserves for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <regex>

#include <dsp/ResamplingContainer.h>
#include <nam/Limits.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocs{0};
std::atomic<long> gFailAt{0}; // the counted allocation of this number fails (0: none)
// Counts an allocation; false when it is the one to fail.
inline bool count()
{
  if (!gCounting.load(std::memory_order_relaxed))
    return true;
  return gAllocs.fetch_add(1, std::memory_order_relaxed) + 1 != gFailAt.load(std::memory_order_relaxed);
}

// The allocations made while measuring and not freed since, by address, with the bytes each asked for.
// A fixed table, so that keeping it allocates nothing; the tests that measure run on one thread.
class LiveAllocations
{
public:
  void start()
  {
    clear();
    mMeasuring = true;
  }
  void stop() { mMeasuring = false; }
  void clear()
  {
    std::fill(std::begin(mAddress), std::end(mAddress), nullptr);
    mBytes = 0;
    mOverflow = false;
  }
  void made(void* p, size_t n)
  {
    if (!mMeasuring || p == nullptr)
      return;
    for (size_t i = slot(p), probes = 0; probes < kSlots; i = (i + 1) % kSlots, ++probes)
      if (mAddress[i] == nullptr || mAddress[i] == kFreed)
      {
        mAddress[i] = p;
        mSize[i] = n;
        mBytes += n;
        return;
      }
    mOverflow = true;
  }
  void freed(void* p)
  {
    if (p == nullptr || mBytes == 0)
      return;
    for (size_t i = slot(p), probes = 0; mAddress[i] != nullptr && probes < kSlots; i = (i + 1) % kSlots, ++probes)
      if (mAddress[i] == p)
      {
        mAddress[i] = kFreed;
        mBytes -= mSize[i];
        return;
      }
  }
  std::uint64_t bytes() const { return mBytes; }
  bool overflowed() const { return mOverflow; }

private:
  static constexpr size_t kSlots = size_t(1) << 18;
  static inline char sFreedMark = 0; // a freed slot's address, so that a search goes on past it
  static inline void* const kFreed = &sFreedMark;
  static size_t slot(void* p) { return (size_t)((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull % kSlots); }
  void* mAddress[kSlots] = {};
  size_t mSize[kSlots] = {};
  std::uint64_t mBytes = 0;
  bool mMeasuring = false, mOverflow = false;
};
LiveAllocations gLive;
} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_ALLOC_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIT_ALLOC_UNDER_ASAN 1
#endif

#if defined(KIT_ALLOC_UNDER_ASAN)
// AddressSanitizer owns malloc and operator new and allocates during its own start-up, before any
// replacement of ours could run safely; it reports every allocation to a hook instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace
{
void onAllocation(const volatile void*, size_t) { count(); } // cannot fail one
void onFree(const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
} // namespace
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(size_t, size_t);


namespace
{
void* made(void* p, size_t n)
{
  gLive.made(p, n);
  return p;
}
void release(void* p)
{
  gLive.freed(p);
  __libc_free(p);
}
} // namespace

extern "C" void* malloc(size_t n)
{
  return count() ? made(__libc_malloc(n), n) : nullptr;
}
extern "C" void* calloc(size_t a, size_t b)
{
  return count() ? made(__libc_calloc(a, b), a * b) : nullptr;
}
extern "C" void* realloc(void* p, size_t n)
{
  if (!count())
    return nullptr;
  gLive.freed(p);
  return made(__libc_realloc(p, n), n);
}
extern "C" void free(void* p) { release(p); }
extern "C" int posix_memalign(void** out, size_t align, size_t n)
{
  *out = count() ? made(__libc_memalign(align, n), n) : nullptr;
  return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t align, size_t n)
{
  return count() ? made(__libc_memalign(align, n), n) : nullptr;
}

void* operator new(size_t n)
{
  if (!count())
    throw std::bad_alloc();
  if (void* p = __libc_malloc(n ? n : 1))
    return made(p, n);
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
  return count() ? made(__libc_malloc(n ? n : 1), n) : nullptr;
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void* operator new(size_t n, std::align_val_t a)
{
  if (!count())
    throw std::bad_alloc();
  if (void* p = __libc_memalign((size_t)a, n ? n : 1))
    return made(p, n);
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }

#endif

namespace
{
std::string fixture(const std::string& rel) { return std::string(KIT_FIXTURES) + "/" + rel; }

struct Counting
{
  Counting()
  {
    gAllocs = 0;
    gCounting = true;
  }
  ~Counting() { gCounting = false; }
  long n() const { return gAllocs.load(); }
};

#if defined(KIT_ALLOC_UNDER_ASAN)
constexpr bool kAllocationsCanFail = false;
#else
constexpr bool kAllocationsCanFail = true;
#endif

// Counting, with the counted allocation of number `n` failing.
struct FailingAt : Counting
{
  explicit FailingAt(long n) { gFailAt = n; }
  ~FailingAt() { gFailAt = 0; }
};

TEST(Alloc, CounterWorks)
{
  long n;
  {
    Counting c;
    int* p = new int(3);
    void* q = std::malloc(10);
    // escape both, or the optimiser may drop the pairs (it is allowed to for new and malloc)
    static void* volatile sink;
    sink = p;
    sink = q;
    n = c.n();
    std::free(q);
    delete p;
  }
  EXPECT_EQ(n, 2);
}

long processAllocations(nam::DSP& m, int block)
{
  std::vector<double> x(20000), y(20000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(0.01 * (double)i);
  Counting c;
  const int pattern[] = {block, 1, 7, block - 1, 3 * block + 5, 2};
  size_t pos = 0;
  for (int k = 0; pos < x.size(); ++k)
  {
    const int n = (int)std::min<size_t>((size_t)pattern[k % 6], x.size() - pos);
    double* ip = x.data() + pos;
    double* op = y.data() + pos;
    m.process(&ip, &op, n);
    pos += (size_t)n;
  }
  return c.n();
}

TEST(Alloc, ProcessAllocatesNothing)
{
  for (const char* name : {"A2.nam", "wavenet.nam", "lstm.nam", "slimmable_container.nam", "wavenet_a1_standard.nam"})
  {
    auto m = nam::loadModelFile(fixture(std::string("models/") + name));
    m->Reset(48000.0, 256);
    EXPECT_EQ(processAllocations(*m, 256), 0) << name;
  }
}

TEST(Alloc, SlimmableFirstSubmodelAllocatesNothing)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  dynamic_cast<nam::SlimmableContainer&>(*m).setSize(0.1);
  m->Reset(48000.0, 512);
  EXPECT_EQ(processAllocations(*m, 512), 0);
}

TEST(Alloc, ResamplingContainerWithModelAllocatesNothing)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  for (double host : {44100.0, 96000.0, 32000.0})
  {
    const int mb = (int)std::ceil(512 * 48000.0 / host) + 16;
    m->Reset(48000.0, mb);
    dsp::ResamplingContainer<double, 1, 12> rc(48000.0);
    rc.Reset(host, 8192);
    std::vector<double> x(20000, 0.1), y(20000);
    std::shared_ptr<nam::DSP> shared(std::move(m));
    long n;
    {
      Counting c;
      for (size_t pos = 0; pos < x.size(); pos += 512)
      {
        // the engine's callback: one captured reference, fits std::function's own storage
        const std::shared_ptr<nam::DSP>& model = shared;
        std::function<void(double**, double**, int)> f = [&model](double** i, double** o, int k) {
          double* ip = i[0];
          double* op = o[0];
          model->process(&ip, &op, k);
        };
        double* ip = x.data() + pos;
        double* op = y.data() + pos;
        rc.ProcessBlock(&ip, &op, (int)std::min<size_t>(512, x.size() - pos), f);
      }
      n = c.n();
    }
    EXPECT_EQ(n, 0) << host;
    m = nam::loadModelFile(fixture("models/A2.nam"));
  }
}

std::vector<double> play(nam::DSP& m)
{
  std::vector<double> x(3000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(0.01 * (double)i);
  return kittest::run(m, x, {256});
}

// Running out of memory anywhere in a reset is the kit's refusal, never a stray std::bad_alloc, and the
// model stays usable: silent until a reset succeeds, then as a fresh one. Each allocation of a first
// reset, and of a later one (where a WaveNet restores its cached resting state), fails in turn.
TEST(Alloc, RunningOutOfMemoryInAResetIsRefusedAndRecovered)
{
  if (!kAllocationsCanFail)
    GTEST_SKIP() << "AddressSanitizer's allocator cannot be made to fail one allocation";
  for (const char* name : {"wavenet.nam", "A2.nam", "wavenet_a1_standard.nam", "lstm.nam", "slimmable_container.nam"})
  {
    auto load = [&] { return nam::loadModelFile(fixture(std::string("models/") + name)); };
    auto fresh = load();
    fresh->Reset(48000.0, 256);
    const auto expected = play(*fresh);
    for (bool again : {false, true})
      for (long k = 1;; ++k)
      {
        const std::string where = std::string(name) + ", allocation " + std::to_string(k) + (again ? " of a second reset" : "");
        auto m = load();
        if (again)
          m->Reset(48000.0, 128);
        std::string outcome = "<reset>";
        long made;
        {
          FailingAt failing(k);
          try
          {
            m->Reset(48000.0, 256);
          }
          catch (const std::runtime_error& e)
          {
            outcome = e.what();
          }
          catch (const std::bad_alloc&)
          {
            outcome = "<escaped std::bad_alloc>";
          }
          made = failing.n();
        }
        if (made < k)
          break; // the reset made fewer allocations: each one has failed once
        ASSERT_EQ(outcome, "Not enough memory for the model's buffers") << where;
        const auto silent = play(*m);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](double v) { return v == 0.0; })) << where;
        m->Reset(48000.0, 256);
        EXPECT_LE(kittest::maxAbsDiff(play(*m), expected), 1e-6) << where; // an LSTM's state moves a little
      }
  }
}

#if defined(KIT_ALLOC_UNDER_ASAN)
constexpr bool kLiveBytesKnown = false;
#else
constexpr bool kLiveBytesKnown = true;
#endif

using json = nlohmann::json;

std::string refusal(const json& file)
{
  try
  {
    nam::createDSP(nam::modelDataFromJson(file, "test"));
    return "<loaded>";
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
}

// The smallest n in [lo, hi] for which `holds` does, `hi` when none does earlier.
int firstHolding(int lo, int hi, const std::function<bool(int)>& holds)
{
  while (lo < hi)
  {
    const int mid = lo + (hi - lo) / 2;
    if (holds(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The bytes the memory budget reserves for `wavenet`'s weights as laid out for processing, as its
// refusal names them. A container fills the budget in front of the WaveNet, a long history (about 2 kB
// a sample of dilation) and then a Linear's taps (8 bytes each), until what is left is less than the
// layout but not less than the weight list reserved before it.
std::uint64_t reservedLayoutBytes(const json& wavenet)
{
  auto file = [&](int dilation, int taps) {
    return synth::container({synth::waveNet({172, {dilation}, 2, 1, "ReLU"}), synth::linear(taps), wavenet});
  };
  // the WaveNet's buffers and then the container's are reserved after the layout
  const std::string buffers = "WaveNet: the buffers would take "
                              + std::to_string(nam::createDSP(nam::modelDataFromJson(wavenet, "test"))
                                                 ->BufferBytes(nam::DSP::kMaxChunkFrames))
                              + " bytes";
  auto refusedByTheLayoutOrBefore = [&](int dilation, int taps) {
    const std::string r = refusal(file(dilation, taps));
    return r != "<loaded>" && r.rfind(buffers, 0) != 0 && r.rfind("SlimmableContainer: the buffers", 0) != 0;
  };
  const int dilation = firstHolding(1, (int)nam::limits::kMaxReceptiveField,
                                    [&](int d) { return refusedByTheLayoutOrBefore(d, 1); }) - 1;
  const int taps = firstHolding(1, 1024, [&](int t) { return refusedByTheLayoutOrBefore(dilation, t); });
  const std::string r = refusal(file(dilation, taps));
  std::smatch m;
  if (!std::regex_search(r, m, std::regex("WaveNet: the weights as laid out for processing would take ([0-9]+) bytes")))
  {
    ADD_FAILURE() << "not refused for the layout: " << r;
    return 0;
  }
  return std::stoull(m[1]);
}

// The bytes a built model holds before its first reset: what it allocated while it was built and keeps.
std::uint64_t heldAfterBuild(const json& file)
{
  const nam::ModelData data = nam::modelDataFromJson(file, "test");
  gLive.start();
  std::unique_ptr<nam::DSP> model = nam::createDSP(data);
  gLive.stop();
  const std::uint64_t held = gLive.bytes();
  EXPECT_FALSE(gLive.overflowed());
  model.reset();
  gLive.clear();
  return held;
}

// A WaveNet of `arrays` with an active head1x1 of `width` channels in every layer of the last array.
json withHead1x1(const std::vector<synth::ArrayShape>& arrays, int width)
{
  json file = synth::waveNetArrays(arrays);
  const synth::ArrayShape& a = arrays.back();
  const size_t B = (size_t)(a.bottleneck > 0 ? a.bottleneck : a.channels), H = (size_t)width;
  file["config"]["layers"].back()["head1x1"] = {{"active", true}, {"out_channels", width}, {"groups", 1}};
  // each layer's H x B matrix and H biases; the head reads H rows instead of B
  const size_t head = (size_t)a.headKernel; // head_size 1
  const size_t n = file["weights"].size() + a.dilations.size() * (H * B + H) + head * H - head * B;
  file["weights"] = synth::weights(n);
  return file;
}

// What the budget reserves for a WaveNet's layout is what the built model holds, byte for byte: less
// would let a file of few weights past the budget with a large layout, more would refuse files the
// budget holds. One row per part of the layout that grows on its own.
TEST(Alloc, TheLayoutReservationIsWhatAWaveNetHolds)
{
  if (!kLiveBytesKnown)
    GTEST_SKIP() << "AddressSanitizer's hook does not see frees";
  const json preluList = {{"type", "PReLU"}, {"negative_slopes", {0.25}}};
  synth::ArrayShape gatedBottleneck{5, {1, 2, 4}, 3, "Tanh", true};
  gatedBottleneck.bottleneck = 9;
  synth::ArrayShape preluBottleneck{1, {1, 1, 1, 1}, 1, preluList};
  preluBottleneck.bottleneck = 1021;
  synth::ArrayShape gatedPrelu = preluBottleneck;
  gatedPrelu.gated = true;
  gatedPrelu.gate = preluList;
  synth::ArrayShape headKernel{6, {1}, 2, "Tanh"};
  headKernel.headKernel = 4;
  headKernel.headDilation = 2;
  const struct
  {
    const char* name;
    json file;
  } rows[] = {
    {"many narrow layers", synth::waveNet({1, std::vector<int>(60, 1), 3})},
    {"gated, bottleneck 9 of 5 channels", synth::waveNetArrays({gatedBottleneck})},
    {"PReLU list over a bottleneck of 1021", synth::waveNetArrays({preluBottleneck})},
    {"gated PReLU lists over a bottleneck of 1021", synth::waveNetArrays({gatedPrelu})},
    {"two arrays, head kernel 4", synth::waveNetArrays({{3, {1, 2}, 3, "Tanh"}, headKernel})},
    {"head1x1 of 3 channels", withHead1x1({{4, {1, 2}, 2, "Tanh"}}, 3)},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(refusal(row.file), "<loaded>");
    EXPECT_EQ(reservedLayoutBytes(row.file), heldAfterBuild(row.file));
  }
}
} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
