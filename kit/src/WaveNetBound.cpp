// The worst-case magnitude of every signal in a WaveNet, walked through the weight list in file order
// with one bound per channel: a weight's magnitude times the bound of what it multiplies, summed as the
// model sums. A float sum never exceeds the sum of its terms' magnitudes, so a bound within the limit
// means no intermediate value of the running model can overflow. Every value the kit stores in float
// is checked where it is made, not only what reaches the output: a tiny weight further on would hide an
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
class WeightWalk
{
public:
  explicit WeightWalk(const std::vector<float>& w) : mW(w) {}
  double next() { return std::fabs((double)mW[mPos++]); }
  // out[o] += sum over rows i of |w| * in[i], for weights stored row by row (out-major), `taps` per pair
  void matrix(std::vector<double>& out, const std::vector<double>& in, int taps = 1)
  {
    for (double& o : out)
      for (double i : in)
        for (int k = 0; k < taps; ++k)
          o += next() * i;
  }
  void bias(std::vector<double>& out)
  {
    for (double& o : out)
      o += next();
  }

private:
  const std::vector<float>& mW;
  size_t mPos = 0;
};

void check(const std::vector<double>& values, const std::string& where)
{
  for (double v : values)
    requireSignalBound(v, where);
}
} // namespace

void requireBoundedSignal(const std::vector<ArrayCfg>& arrays, const std::vector<float>& weights)
{
  WeightWalk w(weights);
  std::vector<double> input{1.0}, carry;
  for (size_t ai = 0; ai < arrays.size(); ++ai)
  {
    const ArrayCfg& a = arrays[ai];
    const std::string array = "WaveNet: layer array " + std::to_string(ai);
    std::vector<double> r((size_t)a.C, 0.0);
    w.matrix(r, input);
    check(r, array + ", rechannel");
    std::vector<double> S = ai == 0 ? std::vector<double>((size_t)a.Hin, 0.0) : carry;
    for (size_t li = 0; li < a.layers.size(); ++li)
    {
      const LayerCfg& l = a.layers[li];
      const std::string where = array + ", layer " + std::to_string(li);
      std::vector<double> z((size_t)(l.gated ? 2 * a.B : a.B), 0.0);
      w.matrix(z, r, l.K);
      w.bias(z);
      check(z, where + ", convolution");
      w.bias(z); // the input mixin: one weight per row times the input, within +-1
      check(z, where + ", input mixin");
      // each value the kit stores: the activation, the gate's activation, their product
      std::vector<double> act((size_t)a.B);
      for (int j = 0; j < a.B; ++j)
        act[(size_t)j] = activationBound(l.act, z[(size_t)j], j);
      check(act, where + ", activation");
      if (l.gated)
      {
        std::vector<double> gate((size_t)a.B);
        for (int j = 0; j < a.B; ++j)
          gate[(size_t)j] = activationBound(l.sec, z[(size_t)(a.B + j)], j);
        check(gate, where + ", gate activation");
        for (int j = 0; j < a.B; ++j)
          act[(size_t)j] *= gate[(size_t)j];
        check(act, where + ", gate product");
      }
      if (a.l1x1)
      {
        std::vector<double> mixed((size_t)a.C, 0.0);
        w.matrix(mixed, act);
        w.bias(mixed);
        check(mixed, where + ", layer1x1");
        for (int o = 0; o < a.C; ++o)
          r[(size_t)o] += mixed[(size_t)o];
        check(r, where + ", residual");
      } // an inactive layer1x1 leaves the residual as it is
      std::vector<double> toHead = act;
      if (a.h1x1)
      {
        toHead.assign((size_t)a.Hin, 0.0);
        w.matrix(toHead, act);
        w.bias(toHead);
        check(toHead, where + ", head1x1");
      }
      for (int o = 0; o < a.Hin; ++o)
        S[(size_t)o] += toHead[(size_t)o];
      check(S, where + ", head sum");
    }
    std::vector<double> head((size_t)a.Hs, 0.0);
    w.matrix(head, S, a.Kh);
    if (a.headBias)
      w.bias(head);
    check(head, array + ", head");
    input = r;
    carry = head;
  }
  requireSignalBound(w.next() * carry[0], "WaveNet: the output");
}
} // namespace wavenet
} // namespace detail
} // namespace nam
