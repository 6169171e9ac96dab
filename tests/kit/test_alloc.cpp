// No allocation in processing: global operator new/delete and malloc are replaced in this binary (under
// AddressSanitizer, which owns the allocator, they are counted through its allocation hook instead).
// The replacements can also fail a chosen allocation, to show how the kit runs out of memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include <dsp/ResamplingContainer.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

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


extern "C" void* malloc(size_t n)
{
  return count() ? __libc_malloc(n) : nullptr;
}
extern "C" void* calloc(size_t a, size_t b)
{
  return count() ? __libc_calloc(a, b) : nullptr;
}
extern "C" void* realloc(void* p, size_t n)
{
  return count() ? __libc_realloc(p, n) : nullptr;
}
extern "C" void free(void* p) { __libc_free(p); }
extern "C" int posix_memalign(void** out, size_t align, size_t n)
{
  *out = count() ? __libc_memalign(align, n) : nullptr;
  return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t align, size_t n)
{
  return count() ? __libc_memalign(align, n) : nullptr;
}

void* operator new(size_t n)
{
  if (!count())
    throw std::bad_alloc();
  if (void* p = __libc_malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
  return count() ? __libc_malloc(n ? n : 1) : nullptr;
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void* operator new(size_t n, std::align_val_t a)
{
  if (!count())
    throw std::bad_alloc();
  if (void* p = __libc_memalign((size_t)a, n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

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
} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
