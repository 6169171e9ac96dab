// The range each value of a running model can take, computed at load from the weights: the signal
// bound of nam/Limits.h. A value is carried as an interval [lo, hi] rather than a magnitude, so that
// one-sided activations (a ReLU's output is never negative) and the signs of the weights keep the
// bound close to what the model can really reach: a magnitude multiplied through every layer grows
// about a million times faster over the depth of a 23-layer model than the signal does.
//
// Soundness against float arithmetic: the model sums its terms in float, in whatever order its vector
// kernels choose, and may flush subnormal results to zero. A float sum of n terms lies within
// n * 2^-24 * (the sum of the terms' magnitudes) of the exact sum, and no partial sum exceeds that sum
// of magnitudes. So each sum carries that sum of magnitudes too: it is what the limit is checked
// against (no partial sum can overflow), and the interval is widened by the rounding it allows before
// the next stage takes it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace nam
{
namespace detail
{
struct SignalRange
{
  double lo = 0.0, hi = 0.0;

  static SignalRange exactly(double v) { return {v, v}; }
  static SignalRange within(double magnitude) { return {-magnitude, magnitude}; }
  double magnitude() const { return std::max(-lo, hi); }
  // Widened by `slack` on both sides (float rounding of the computation that made the value).
  SignalRange widened(double slack) const { return {lo - slack, hi + slack}; }
  // The smallest range holding all of `values`.
  static SignalRange spanning(std::initializer_list<double> values)
  {
    return {std::min(values), std::max(values)};
  }
};

// Relative rounding of one float operation, doubled, plus an absolute part for values flushed to zero.
constexpr double kFloatRounding = 1.0 / (1 << 23);
constexpr double kFlushedToZero = 1.0e-30;

// The product of two ranges (a gate times its activation), as float rounds it.
inline SignalRange product(const SignalRange& a, const SignalRange& b)
{
  const SignalRange p = SignalRange::spanning({a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi});
  return p.widened(p.magnitude() * kFloatRounding + kFlushedToZero);
}

// A float sum of weighted terms and constants, as the model computes one output value.
class RangeSum
{
public:
  // A term w * x with x anywhere in its range.
  void add(double w, const SignalRange& x)
  {
    if (w >= 0.0)
    {
      mLo += w * x.lo;
      mHi += w * x.hi;
    }
    else
    {
      mLo += w * x.hi;
      mHi += w * x.lo;
    }
    mMagnitude += std::fabs(w) * x.magnitude();
    ++mTerms;
  }
  void add(double constant) { add(constant, SignalRange::exactly(1.0)); }
  // A value already summed (the residual a layer adds to), carried with what it may hold.
  void add(const SignalRange& x) { add(1.0, x); }

  // The largest magnitude any partial sum or the result can take: what the limit is checked against.
  double bound() const { return std::max(mMagnitude, range().magnitude()); }
  // Where the float sum can land.
  SignalRange range() const
  {
    const double slack = mMagnitude * (double)(mTerms + 1) * kFloatRounding + (double)(mTerms + 1) * kFlushedToZero;
    return SignalRange{mLo, mHi}.widened(slack);
  }

private:
  double mLo = 0.0, mHi = 0.0, mMagnitude = 0.0;
  std::int64_t mTerms = 0;
};
} // namespace detail
} // namespace nam
