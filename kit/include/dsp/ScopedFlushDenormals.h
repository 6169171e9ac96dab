// Kelvaro model kit: flush-to-zero for the length of one call into the kit.
//
// Values below float's smallest normal (1.2e-38) cost an x86 CPU a microcode assist for every
// operation that reads or makes one: a model whose signals sit there (a decaying tail, or a file of
// tiny weights) runs up to 16 times slower. The plug-in's audio thread flushes them already, but the
// tools, the tests and any other program on the kit run in the CPU's default mode. So every entry
// point that does arithmetic at run time holds one of these: while it lives, subnormal inputs read as
// zero and subnormal results become zero; when it goes, also by an exception, the caller's own mode
// comes back. Nested entry points (a container calling its submodel) find the mode set and leave the
// register alone: reading it is cheap, writing it stalls the pipeline.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define KELVARO_FLUSH_VIA_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define KELVARO_FLUSH_VIA_FPCR 1
#endif

namespace dsp
{
class ScopedFlushDenormals
{
public:
#if defined(KELVARO_FLUSH_VIA_MXCSR)
  static constexpr bool kFlushesOnThisTarget = true;
  static constexpr unsigned kFlushToZero = 1u << 15; // FTZ: subnormal results become zero
  static constexpr unsigned kDenormalsAreZero = 1u << 6; // DAZ: subnormal inputs read as zero
  static constexpr unsigned kFlushBits = kFlushToZero | kDenormalsAreZero;
  // The sticky exception flags: raised inside the call, they stay raised for the caller, as they would
  // without the guard. Everything else in the register is the caller's mode.
  static constexpr unsigned kExceptionFlags = 0x3Fu;

  ScopedFlushDenormals() noexcept
  {
    const unsigned mode = _mm_getcsr();
    if ((mode & kFlushBits) != kFlushBits)
    {
      mSaved = mode;
      mChanged = true;
      _mm_setcsr(mode | kFlushBits);
    }
  }
  ~ScopedFlushDenormals()
  {
    if (mChanged)
      _mm_setcsr((mSaved & ~kExceptionFlags) | (_mm_getcsr() & kExceptionFlags));
  }

private:
  unsigned mSaved = 0;
  bool mChanged = false;
#elif defined(KELVARO_FLUSH_VIA_FPCR)
  // FZ: subnormal inputs and results are both zero on AArch64. FPCR holds only the mode (the flags
  // live in FPSR), so it is restored as it was.
  static constexpr bool kFlushesOnThisTarget = true;
  static constexpr std::uint64_t kFlushToZero = std::uint64_t(1) << 24;

  ScopedFlushDenormals() noexcept
  {
    const std::uint64_t mode = readFpcr();
    if ((mode & kFlushToZero) == 0)
    {
      mSaved = mode;
      mChanged = true;
      writeFpcr(mode | kFlushToZero);
    }
  }
  ~ScopedFlushDenormals()
  {
    if (mChanged)
      writeFpcr(mSaved);
  }

private:
  static std::uint64_t readFpcr() noexcept
  {
    std::uint64_t v;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(v));
    return v;
  }
  static void writeFpcr(std::uint64_t v) noexcept { __asm__ __volatile__("msr fpcr, %0" : : "r"(v)); }
  std::uint64_t mSaved = 0;
  bool mChanged = false;
#else
  // No control over subnormals known on this target: the calls run in the caller's mode.
  static constexpr bool kFlushesOnThisTarget = false;
  ScopedFlushDenormals() noexcept {}
  ~ScopedFlushDenormals() {}
#endif

public:
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};
} // namespace dsp

#undef KELVARO_FLUSH_VIA_MXCSR
#undef KELVARO_FLUSH_VIA_FPCR
