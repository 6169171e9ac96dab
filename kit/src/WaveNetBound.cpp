// The range of every signal in a WaveNet (see SignalRange.h), walked through the weight list in file
// order with one range per channel, summed as the model sums. Every value the kit stores in float is
// checked where it is made, not only what reaches the output: a tiny weight further on would hide an
// overflow (an infinity times 1e-30 is still infinite), and the refusal names the stage.
#include <cmath>

#include "WaveNetConfig.h"

namespace nam
{
namespace detail
{
namespace wavenet
{
namespace
{
using Ranges = std::vector<SignalRange>;
using Sums = std::vector<RangeSum>;

class WeightWalk
{
public:
  explicit WeightWalk(const std::vector<float>& w) : mW(w) {}
  double next() { return (double)mW[mPos++]; }
  // out[o] += sum over rows i of w * in[i], for weights stored row by row (out-major), `taps` per pair
  void matrix(Sums& out, const Ranges& in, int taps = 1)
  {
    for (RangeSum& o : out)
      for (const SignalRange& i : in)
        for (int k = 0; k < taps; ++k)
          o.add(next(), i);
  }
  void bias(Sums& out)
  {
    for (RangeSum& o : out)
      o.add(next());
  }
  // One weight per row times the same value (the input mixin)
  void column(Sums& out, const SignalRange& x)
  {
    for (RangeSum& o : out)
      o.add(next(), x);
  }

private:
  const std::vector<float>& mW;
  size_t mPos = 0;
};

// The sums' ranges, once each is within the limit.
Ranges checked(const Sums& sums, const std::string& where)
{
  Ranges r;
  r.reserve(sums.size());
  for (const RangeSum& s : sums)
  {
    requireSignalBound(s.bound(), where);
    r.push_back(s.range());
  }
  return r;
}

void check(const Ranges& values, const std::string& where)
{
  for (const SignalRange& v : values)
    requireSignalBound(v.magnitude(), where);
}

// `base` plus `added`, value by value (the residual, the head sum): one float addition each.
Ranges addedTo(const Ranges& base, const Ranges& added, const std::string& where)
{
  Sums s(base.size());
  for (size_t o = 0; o < base.size(); ++o)
  {
    s[o].add(base[o]);
    s[o].add(added[o]);
  }
  return checked(s, where);
}
} // namespace

void requireBoundedSignal(const std::vector<ArrayCfg>& arrays, const std::vector<float>& weights)
{
  WeightWalk w(weights);
  const SignalRange x = SignalRange::within(limits::kMaxModelInputMagnitude);
  Ranges input{x}, carry;
  for (size_t ai = 0; ai < arrays.size(); ++ai)
  {
    const ArrayCfg& a = arrays[ai];
    const std::string array = "WaveNet: layer array " + std::to_string(ai);
    Sums rechannel((size_t)a.C);
    w.matrix(rechannel, input);
    Ranges r = checked(rechannel, array + ", rechannel");
    Ranges S = ai == 0 ? Ranges((size_t)a.Hin) : carry;
    for (size_t li = 0; li < a.layers.size(); ++li)
    {
      const LayerCfg& l = a.layers[li];
      const std::string where = array + ", layer " + std::to_string(li);
      Sums z((size_t)(l.gated ? 2 * a.B : a.B));
      w.matrix(z, r, l.K);
      w.bias(z);
      checked(z, where + ", convolution");
      w.column(z, x);
      const Ranges zr = checked(z, where + ", input mixin");
      // each value the kit stores: the activation, the gate's activation, their product
      Ranges act((size_t)a.B);
      for (int j = 0; j < a.B; ++j)
        act[(size_t)j] = activationRange(l.act, zr[(size_t)j], j);
      check(act, where + ", activation");
      if (l.gated)
      {
        Ranges gate((size_t)a.B);
        for (int j = 0; j < a.B; ++j)
          gate[(size_t)j] = activationRange(l.sec, zr[(size_t)(a.B + j)], j);
        check(gate, where + ", gate activation");
        for (int j = 0; j < a.B; ++j)
          act[(size_t)j] = product(act[(size_t)j], gate[(size_t)j]);
        check(act, where + ", gate product");
      }
      if (a.l1x1)
      {
        Sums mixed((size_t)a.C);
        w.matrix(mixed, act);
        w.bias(mixed);
        r = addedTo(r, checked(mixed, where + ", layer1x1"), where + ", residual");
      } // an inactive layer1x1 leaves the residual as it is
      Ranges toHead = act;
      if (a.h1x1)
      {
        Sums h((size_t)a.Hin);
        w.matrix(h, act);
        w.bias(h);
        toHead = checked(h, where + ", head1x1");
      }
      S = addedTo(S, toHead, where + ", head sum");
    }
    Sums head((size_t)a.Hs);
    w.matrix(head, S, a.Kh);
    if (a.headBias)
      w.bias(head);
    carry = checked(head, array + ", head");
    input = r;
  }
  RangeSum output;
  output.add(w.next(), carry[0]);
  requireSignalBound(output.bound(), "WaveNet: the output");
}
} // namespace wavenet
} // namespace detail
} // namespace nam
