/*
 * Builds the shared kernels at 16-byte registers as the baseline set, decides once per process
 * whether the AVX2+FMA set is used, and, in builds without AVX2 kernels, routes the avx2 entry
 * points to the baseline.
 */
#include "WaveNetKernels.h"

#include <cstdlib>

namespace nam
{
namespace wnk
{
namespace base
{
#define KIT_REG_BYTES 16
#include "WaveNetKernels.inl"
#undef KIT_REG_BYTES
} // namespace base

bool useAVX2()
{
#if defined(__x86_64__) && defined(KELVARO_KIT_HAVE_AVX2)
  static const bool use = [] {
    const char* env = std::getenv("KELVARO_KIT_BASELINE");
    // Any non-empty value that does not start with 0 forces the baseline.
    if (env && *env && *env != '0')
      return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return use;
#else
  return false;
#endif
}

#if !defined(KELVARO_KIT_HAVE_AVX2)
namespace avx2
{
Kernels select(int C, int B, bool gated) { return base::select(C, B, gated); }
void head(const HeadArgs& a) { base::head(a); }
} // namespace avx2
#endif
} // namespace wnk
} // namespace nam
