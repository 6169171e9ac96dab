#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace nam
{
namespace detail
{
Activation parseActivation(const nlohmann::json& j)
{
  Activation a;
  std::string name;
  const nlohmann::json* obj = nullptr;
  if (j.is_string())
    name = j.get<std::string>();
  else if (j.is_object())
  {
    name = stringMember(j, "type", "activation type");
    obj = &j;
  }
  else
    fail("Invalid activation config: expected string or object");

  // a parameter that is absent or null takes its default; anything else must be a number in range
  auto param = [&](const char* key, float def) {
    if (obj && obj->contains(key) && !(*obj)[key].is_null())
      return floatValue((*obj)[key], name + ": " + key);
    return def;
  };
  if (name == "Tanh")
    a.kind = Activation::Tanh;
  else if (name == "Hardtanh")
    a.kind = Activation::Hardtanh;
  else if (name == "Fasttanh")
    a.kind = Activation::Fasttanh;
  else if (name == "ReLU")
    a.kind = Activation::ReLU;
  else if (name == "LeakyReLU")
  {
    a.kind = Activation::LeakyReLU;
    a.slope = param("negative_slope", 0.01f);
  }
  else if (name == "PReLU")
  {
    a.kind = Activation::PReLU;
    // one slope for all channels wins over a list beside it, which is then not read
    const bool single = obj && obj->contains("negative_slope") && !(*obj)["negative_slope"].is_null();
    if (!single && obj && obj->contains("negative_slopes") && !(*obj)["negative_slopes"].is_null())
    {
      const nlohmann::json& slopes = (*obj)["negative_slopes"];
      if (!slopes.is_array() || slopes.empty())
        fail("PReLU: negative_slopes must be a non-empty array of numbers");
      if (slopes.size() > (size_t)limits::kMaxChannels)
        fail("PReLU: " + std::to_string(slopes.size()) + " negative_slopes exceed the limit of "
             + std::to_string(limits::kMaxChannels));
      for (const auto& s : slopes)
        a.slopes.push_back(floatValue(s, "PReLU: negative_slopes"));
    }
    else
      a.slope = param("negative_slope", 0.01f);
  }
  else if (name == "Sigmoid")
    a.kind = Activation::Sigmoid;
  else if (name == "SiLU")
    a.kind = Activation::SiLU;
  else if (name == "Hardswish")
    a.kind = Activation::Hardswish;
  else if (name == "LeakyHardtanh" || name == "LeakyHardTanh")
  {
    a.kind = Activation::LeakyHardtanh;
    a.lo = param("min_val", -1.0f);
    a.hi = param("max_val", 1.0f);
    a.loSlope = param("min_slope", 0.01f);
    a.hiSlope = param("max_slope", 0.01f);
  }
  else if (name == "Softsign")
    a.kind = Activation::Softsign;
  else
    fail("Unknown activation type: " + name);
  return a;
}

namespace
{
// Branch-free where it can be, so that the loops over a frame's rows below vectorise.
inline float fastTanh(float x)
{
  // Beyond 1e9 the formula sits at its limit (1.00808) to float precision, and from about 4e9 on
  // its fourth powers overflow into inf / inf: the input is held where it still computes.
  x = x < -1.0e9f ? -1.0e9f : (x > 1.0e9f ? 1.0e9f : x);
  const float ax = std::fabs(x);
  const float x2 = x * x;
  return (x * (2.45550750702956f + 2.45550750702956f * ax + (0.893229853513558f + 0.821226666969744f * ax) * x2))
         / (2.44506634652299f + (2.44506634652299f + x2) * std::fabs(x + 0.814642734961073f * x * ax));
}

// f(x) for the first `rows` values of each of n frames of `stride` floats.
template <class F>
inline void eachRow(float* data, int n, int stride, int rows, F f)
{
  for (int t = 0; t < n; ++t)
  {
    float* frame = data + (size_t)t * (size_t)stride;
    for (int r = 0; r < rows; ++r)
      frame[r] = f(frame[r]);
  }
}

// PReLU with one slope per row (the list resolved to the rows when the model was built, see
// resolveSlopesPerChannel): one pass over each frame, with no per-value setup.
void preluRows(const std::vector<float>& slopes, float* data, int n, int stride, int rows)
{
  const float* slope = slopes.data();
  for (int t = 0; t < n; ++t)
  {
    float* frame = data + (size_t)t * (size_t)stride;
    for (int r = 0; r < rows; ++r)
    {
      // the slope is loaded whatever the sign, so that the loop has no branch and vectorises
      const float x = frame[r], s = slope[r];
      frame[r] = x > 0.0f ? x : s * x;
    }
  }
}
} // namespace

void resolveSlopesPerChannel(Activation& a, int channels)
{
  if (a.kind != Activation::PReLU || a.slopes.empty() || (int)a.slopes.size() == channels)
    return;
  std::vector<float> resolved((size_t)channels);
  for (size_t c = 0; c < resolved.size(); ++c)
    resolved[c] = a.slopes[c % a.slopes.size()];
  a.slopes.swap(resolved);
}

float activationScalar(const Activation& a, float x, int channel)
{
  switch (a.kind)
  {
    case Activation::Tanh: return std::tanh(x);
    case Activation::Hardtanh: return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    case Activation::Fasttanh: return fastTanh(x);
    case Activation::ReLU: return x > 0.0f ? x : 0.0f;
    case Activation::LeakyReLU: return x > 0.0f ? x : a.slope * x;
    case Activation::PReLU:
    {
      const float s = a.slopes.empty() ? a.slope : a.slopes[(size_t)channel]; // resolved per channel
      return x > 0.0f ? x : s * x;
    }
    case Activation::Sigmoid: return 1.0f / (1.0f + std::exp(-x));
    case Activation::SiLU: return x / (1.0f + std::exp(-x));
    case Activation::Hardswish:
    {
      float t = x + 3.0f;
      t = t < 0.0f ? 0.0f : (t > 6.0f ? 6.0f : t);
      return x * t / 6.0f;
    }
    case Activation::LeakyHardtanh:
      if (x < a.lo)
        return (x - a.lo) * a.loSlope + a.lo;
      if (x > a.hi)
        return (x - a.hi) * a.hiSlope + a.hi;
      return x;
    case Activation::Softsign: return x / (1.0f + std::fabs(x));
  }
  return x;
}

namespace
{
// The range of a function over x's range, from where its extremes can lie: the ends of x's range and
// the points inside it where the function turns (a kink or a minimum).
template <class F>
SignalRange rangeOver(const SignalRange& x, F f, std::initializer_list<double> turns = {})
{
  SignalRange r = SignalRange::spanning({f(x.lo), f(x.hi)});
  for (double t : turns)
    if (t > x.lo && t < x.hi)
      r = SignalRange::spanning({r.lo, r.hi, f(t)});
  return r;
}

// SiLU's minimum: x * sigmoid(x) turns at x = -1.2784645..., where it is -0.2784645...
constexpr double kSiLUTurn = -1.2784645427610738;
} // namespace

SignalRange activationRange(const Activation& a, const SignalRange& x, int channel)
{
  auto leaky = [](double s) { return [s](double v) { return v > 0.0 ? v : s * v; }; };
  SignalRange r;
  switch (a.kind)
  {
    case Activation::Tanh: r = rangeOver(x, [](double v) { return std::tanh(v); }); break;
    case Activation::Hardtanh: r = rangeOver(x, [](double v) { return std::clamp(v, -1.0, 1.0); }); break;
    case Activation::Fasttanh:
      // odd and of the input's sign, within 1.01 |x| and 1.01 (its slope at 0 is 1.0043, its peak 1.00808)
      r = {x.lo < 0.0 ? -std::min(-1.01 * x.lo, 1.01) : 0.0, x.hi > 0.0 ? std::min(1.01 * x.hi, 1.01) : 0.0};
      break;
    case Activation::ReLU: r = rangeOver(x, leaky(0.0)); break;
    case Activation::LeakyReLU: r = rangeOver(x, leaky(a.slope), {0.0}); break; // a negative slope turns at 0
    case Activation::PReLU:
      r = rangeOver(x, leaky(a.slopes.empty() ? a.slope : a.slopes[(size_t)channel]), {0.0});
      break;
    case Activation::Sigmoid: r = rangeOver(x, [](double v) { return 1.0 / (1.0 + std::exp(-v)); }); break;
    case Activation::SiLU: r = rangeOver(x, [](double v) { return v / (1.0 + std::exp(-v)); }, {kSiLUTurn}); break;
    case Activation::Hardswish:
      r = rangeOver(x, [](double v) { return v * std::clamp(v + 3.0, 0.0, 6.0) / 6.0; }, {-1.5});
      break;
    case Activation::LeakyHardtanh:
    {
      // three lines: below min_val, above max_val, and between; each takes its extremes at the ends of the
      // part of x's range it covers (the bounds may come in either order)
      const double lo = a.lo, hi = a.hi, loSlope = a.loSlope, hiSlope = a.hiSlope;
      auto below = [=](double v) { return (v - lo) * loSlope + lo; };
      auto above = [=](double v) { return (v - hi) * hiSlope + hi; };
      bool any = false;
      auto piece = [&](double from, double to, auto f) {
        from = std::max(from, x.lo);
        to = std::min(to, x.hi);
        if (from > to)
          return;
        r = any ? SignalRange::spanning({r.lo, r.hi, f(from), f(to)}) : SignalRange::spanning({f(from), f(to)});
        any = true;
      };
      piece(-HUGE_VAL, lo, below);
      piece(std::max(lo, hi), HUGE_VAL, above);
      piece(lo, hi, [](double v) { return v; });
      break;
    }
    case Activation::Softsign: r = rangeOver(x, [](double v) { return v / (1.0 + std::fabs(v)); }); break;
  }
  // float evaluation (a few units of the last place) and flushed subnormals
  return r.widened(r.magnitude() * 1.0e-6 + kFlushedToZero);
}

double activationWork(const Activation& a)
{
  switch (a.kind)
  {
    case Activation::Tanh:
    case Activation::Sigmoid:
    case Activation::SiLU: return kTranscendentalWork;
    case Activation::Fasttanh: return kFasttanhWork;
    default: return kCheapActivationWork;
  }
}

void applyActivation(const Activation& a, float* data, int n, int stride, int rows)
{
  switch (a.kind)
  {
    case Activation::Tanh: return eachRow(data, n, stride, rows, [](float x) { return std::tanh(x); });
    case Activation::Hardtanh: return eachRow(data, n, stride, rows, [](float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); });
    case Activation::Fasttanh: return eachRow(data, n, stride, rows, [](float x) { return fastTanh(x); });
    case Activation::ReLU: return eachRow(data, n, stride, rows, [](float x) { return x > 0.0f ? x : 0.0f; });
    case Activation::LeakyReLU:
    case Activation::PReLU:
    {
      if (!a.slopes.empty())
        return preluRows(a.slopes, data, n, stride, rows);
      const float s = a.slope;
      return eachRow(data, n, stride, rows, [s](float x) { return x > 0.0f ? x : s * x; });
    }
    case Activation::Sigmoid: return eachRow(data, n, stride, rows, [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
    case Activation::SiLU: return eachRow(data, n, stride, rows, [](float x) { return x / (1.0f + std::exp(-x)); });
    case Activation::Hardswish:
      return eachRow(data, n, stride, rows, [](float x) {
        float t = x + 3.0f;
        t = t < 0.0f ? 0.0f : (t > 6.0f ? 6.0f : t);
        return x * t / 6.0f;
      });
    case Activation::LeakyHardtanh:
    {
      const float lo = a.lo, hi = a.hi, loSlope = a.loSlope, hiSlope = a.hiSlope;
      return eachRow(data, n, stride, rows, [=](float x) {
        return x < lo ? (x - lo) * loSlope + lo : (x > hi ? (x - hi) * hiSlope + hi : x);
      });
    }
    case Activation::Softsign: return eachRow(data, n, stride, rows, [](float x) { return x / (1.0f + std::fabs(x)); });
  }
}
} // namespace detail
} // namespace nam
