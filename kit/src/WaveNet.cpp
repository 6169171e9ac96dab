// WaveNet (format note section 7): classic form and the A2 options.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Buffers.h"
#include "Internal.h"
#include "WaveNetConfig.h"
#include "WaveNetKernels.h"
#include "dsp/ScopedFlushDenormals.h"
#include "nam/DSP.h"

namespace nam
{
namespace detail
{
namespace
{
using json = nlohmann::json;

// Rounds a count up to the next multiple of four, for example 1 → 4, 5 → 8 and 8 → 8. Every
// channel dimension below is stored at this padded width, so the kernels always work on whole
// groups of four floats.
inline int pad4(int x) { return (x + 3) / 4 * 4; }

using wavenet::ArrayCfg;
using wavenet::LayerCfg;

// Holds the parsed layer arrays. create checks the weight list against them and reserves the
// layout's memory before it builds the model.
struct WaveNetCfg : ModelConfig
{
  std::vector<ArrayCfg> arrays;
  std::unique_ptr<DSP> create(std::vector<float> weights, double expectedSampleRate) override;
};

// Runs a stack of layer arrays. Within an array, each layer writes its residual output into the
// next layer's history. Each array also sums its layers' head contributions into one accumulator,
// S. The last array's head gives the output samples.
class WaveNet : public DSP
{
public:
  WaveNet(const std::vector<ArrayCfg>& cfg, const std::vector<float>& weights, double sr);
  // One more than the summed receptive field of every layer and head, set at the end of the
  // constructor.
  std::int64_t PrewarmSamples() const override { return mPrewarm; }
  double WorkPerSample() const override;
  void Reset(double sampleRate, int maxBufferSize) override;
  void prewarm() override;
  // Bytes the constructor allocates for a model of this shape, the model itself included: reserved
  // before the weights are read, so that a small weight list cannot ask for a large layout.
  static std::uint64_t layoutBytes(const std::vector<ArrayCfg>& arrays);

protected:
  std::uint64_t modelBufferBytes(int frames) const override;
  void resizeBuffers(int frames) override;
  void processChunk(const float* input, float* output, int n) override;

private:
  struct Layer
  {
    int K, d;
    // Tap offsets into the history, furthest back first: off[k] = d·(K−1−k). For example, K=3 and
    // d=2 give 4, 2, 0.
    std::vector<int> off;
    bool gated;
    Activation act, sec;
    AlignedBuf W, bias, mix, layer1x1, layer1x1Bias, head1x1, head1x1Bias;
    // The layer's input channels at CP per frame, with d·(K−1) frames of past kept for the taps.
    History hist;
    // The history's last frame as saveCache left it, CP floats, used to restore the resting state.
    std::vector<float> cache;
    wnk::Kernels k;
    // Set to a fused mode only in the constructor, and only when the selected kernels offer a
    // fused path.
    int fuse = wnk::kFuseNone;
    float fuseSlope = 0.0f;
  };
  // The names ending in P are the pad4 widths of the counts they follow. ZP is the scratch width:
  // twice BP when any layer of the array is gated.
  struct Array
  {
    int inSize, inSizeP, C, CP, B, BP, ZP, Hin, HP, Hs, HsP, Kh, dh;
    bool l1x1, h1x1;
    AlignedBuf R, headW, headB;
    std::vector<Layer> layers;
    // The head accumulator: HP channels with dh·(Kh−1) frames of past for the head's taps.
    History S;
    std::vector<float> Scache;
    AlignedBuf h; // head output, n frames of HsP
    AlignedBuf res; // residual output of the last layer (arrays before the last)
  };
  void clearHistories();
  void saveCache();
  bool loadCache();

  // mZ is one scratch shared by every layer of every array, sized for the widest. mHeadScale
  // multiplies the final output, and mHead is the head kernel picked at construction.
  std::vector<Array> mArrays;
  float mHeadScale = 0.0f;
  std::int64_t mPrewarm = 1;
  AlignedBuf mZ;
  bool mCacheValid = false;
  void (*mHead)(const wnk::HeadArgs&) = nullptr;
};

// ----------------------------------------------------------------------------------------------- build
WaveNet::WaveNet(const std::vector<ArrayCfg>& cfg, const std::vector<float>& weights, double sr) : DSP(sr)
{
  // Picked once, so the head and the per-layer kernels chosen below all use the same instruction
  // set.
  const bool avx = wnk::useAVX2();
  mHead = avx ? &wnk::avx2::head : &wnk::base::head;
  size_t pos = 0;
  // Weights are consumed strictly in sequence. The read order of the loops below must match the
  // order countWeights counts.
  auto next = [&]() -> float { return weights[pos++]; }; // count checked by the caller
  std::int64_t rf = 0;
  // exact capacities everywhere, so that the layout takes what layoutBytes reserved and no more
  mArrays.reserve(cfg.size());
  for (size_t ai = 0; ai < cfg.size(); ++ai)
  {
    const ArrayCfg& c = cfg[ai];
    Array a;
    a.inSize = c.inputSize;
    a.inSizeP = pad4(c.inputSize);
    a.C = c.C;
    a.CP = pad4(c.C);
    a.B = c.B;
    a.BP = pad4(c.B);
    a.Hin = c.Hin;
    a.HP = pad4(c.Hin);
    a.Hs = c.Hs;
    a.HsP = pad4(c.Hs);
    a.Kh = c.Kh;
    a.dh = c.dh;
    a.l1x1 = c.l1x1;
    a.h1x1 = c.h1x1;
    bool anyGated = false;
    for (const auto& l : c.layers)
      anyGated = anyGated || l.gated;
    // A gated layer writes two halves, each BP wide. The scratch must hold the widest layer of the
    // array.
    a.ZP = anyGated ? 2 * a.BP : a.BP;
    // rechannel R: C x inSize row-major -> column i at i * CP
    a.R.assign((size_t)(a.inSize * a.CP));
    for (int o = 0; o < a.C; ++o)
      for (int i = 0; i < a.inSize; ++i)
        a.R[(size_t)(i * a.CP + o)] = next();
    a.layers.reserve(c.layers.size());
    for (const auto& lc : c.layers)
    {
      Layer l;
      l.K = lc.K;
      l.d = lc.d;
      l.gated = lc.gated;
      l.act = lc.act;
      l.sec = lc.sec;
      if (!l.gated) // an ungated layer activates its padded rows too, in one pass
        resolveSlopesPerChannel(l.act, a.BP);
      l.off.reserve((size_t)l.K);
      for (int k = 0; k < l.K; ++k)
        l.off.push_back(l.d * (l.K - 1 - k));
      // Each layer widens the receptive field by d·(K−1). For example, d=2 and K=3 add 4 samples.
      rf += (std::int64_t)l.d * (l.K - 1);
      const int Z = l.gated ? 2 * a.B : a.B;
      const int ZP = l.gated ? 2 * a.BP : a.BP;
      // Maps an output row to its padded row. The gate half moves up to start at BP. For example,
      // with B=3 and BP=4, row 3 becomes 4 and row 5 becomes 6, while rows 3 and 7 stay unused.
      auto zp = [&](int o) { return o < a.B ? o : a.BP + (o - a.B); };
      // Laid out as one ZP-wide row per tap and input channel, (k·C+i)·ZP. The file's order is
      // output, then input, then tap.
      l.W.assign((size_t)(l.K * a.C * ZP));
      for (int o = 0; o < Z; ++o)
        for (int i = 0; i < a.C; ++i)
          for (int k = 0; k < l.K; ++k)
            l.W[(size_t)((k * a.C + i) * ZP + zp(o))] = next();
      l.bias.assign((size_t)ZP);
      for (int o = 0; o < Z; ++o)
        l.bias[(size_t)zp(o)] = next();
      // The input mixin, one weight per output row, applied to the mono input.
      l.mix.assign((size_t)ZP);
      for (int o = 0; o < Z; ++o)
        l.mix[(size_t)zp(o)] = next(); // condition_size 1
      // an inactive layer1x1 or head1x1 has no weights and gets no storage: the kernels never read it
      if (a.l1x1)
      {
        // Maps the B bottleneck rows back to the C residual channels, one CP-wide column per
        // bottleneck row.
        l.layer1x1.assign((size_t)(a.B * a.CP));
        l.layer1x1Bias.assign((size_t)a.CP);
        for (int o = 0; o < a.C; ++o)
          for (int j = 0; j < a.B; ++j)
            l.layer1x1[(size_t)(j * a.CP + o)] = next();
        for (int o = 0; o < a.C; ++o)
          l.layer1x1Bias[(size_t)o] = next();
      }
      if (a.h1x1)
      {
        // Maps the B bottleneck rows to the Hin head channels, one HP-wide column per bottleneck
        // row.
        l.head1x1.assign((size_t)(a.B * a.HP));
        l.head1x1Bias.assign((size_t)a.HP);
        for (int o = 0; o < a.Hin; ++o)
          for (int j = 0; j < a.B; ++j)
            l.head1x1[(size_t)(j * a.HP + o)] = next();
        for (int o = 0; o < a.Hin; ++o)
          l.head1x1Bias[(size_t)o] = next();
      }
      a.layers.push_back(std::move(l));
    }
    // One HP-wide row per output channel and head tap, at (o·Kh+k)·HP.
    a.headW.assign((size_t)(a.Hs * a.Kh * a.HP));
    for (int o = 0; o < a.Hs; ++o)
      for (int i = 0; i < a.Hin; ++i)
        for (int k = 0; k < a.Kh; ++k)
          a.headW[(size_t)(o * a.Kh * a.HP + k * a.HP + i)] = next();
    a.headB.assign((size_t)a.HsP);
    if (c.headBias)
      for (int o = 0; o < a.Hs; ++o)
        a.headB[(size_t)o] = next();
    // The head's own taps also reach into the past.
    rf += (std::int64_t)a.dh * (a.Kh - 1);
    mArrays.push_back(std::move(a));
  }
  // The last weight, matching the +1 in countWeights.
  mHeadScale = next();
  // For example, layers with K=3 and dilations 1 and 2 (rf 2+4) plus a head with Kh=1 give 7
  // samples.
  mPrewarm = 1 + rf;
  // kernels per layer are chosen by shape; layers of one array share C and B but may differ in gating
  for (auto& a : mArrays)
    for (auto& l : a.layers)
    {
      l.k = avx ? wnk::avx2::select(a.C, a.B, l.gated) : wnk::base::select(a.C, a.B, l.gated);
      // Fusing folds the activation into the convolution. That is only possible for ungated layers
      // without a head1x1, and only for the LeakyReLU, ReLU and Hardtanh kinds. ReLU becomes a
      // leaky kind with slope 0.
      if (l.k.fused && !l.gated && !a.h1x1)
      {
        if (l.act.kind == Activation::LeakyReLU || l.act.kind == Activation::ReLU)
        {
          l.fuse = wnk::kFuseLeaky;
          l.fuseSlope = l.act.kind == Activation::ReLU ? 0.0f : l.act.slope;
        }
        else if (l.act.kind == Activation::Hardtanh)
          l.fuse = wnk::kFuseHardtanh;
      }
    }
}

// A cost estimate summed over arrays and layers, from the same padded widths the kernels run on.
double WaveNet::WorkPerSample() const
{
  double work = 0.0;
  for (const auto& a : mArrays)
  {
    work += kLayerStepWork + (double)a.inSize * a.CP + (double)a.Hs * a.Kh * a.HP;
    for (const auto& l : a.layers)
    {
      const int ZP = l.gated ? 2 * a.BP : a.BP;
      // the convolution: its vector multiply-adds, or the chain of one frame's taps when that is longer
      const double taps = (double)l.K * a.C;
      // For example, K=3 and C=4 give 12 taps. With ZP=8 the vector work is 96; a narrow layer can
      // instead be bound by 12·kNarrowTapWork when that is larger.
      const double conv = std::max(taps * ZP, taps * (ZP <= 8 ? kNarrowTapWork : kTapStepWork));
      work += kLayerStepWork + conv + 2.0 * ZP + (double)a.B * (a.CP + (a.h1x1 ? a.HP : 0)) + a.CP + a.HP
              + (l.gated ? a.B * (activationWork(l.act) + activationWork(l.sec)) : ZP * activationWork(l.act));
    }
  }
  return work;
}

// Mirrors what resizeBuffers allocates for a given frame count, so the total can be checked before
// allocating.
std::uint64_t WaveNet::modelBufferBytes(int frames) const
{
  const std::uint64_t n = (std::uint64_t)frames;
  std::uint64_t bytes = 0, zmax = 0;
  for (const auto& a : mArrays)
  {
    for (const auto& l : a.layers) // each history and its resting state (the cache)
      bytes += History::bytes(a.CP, (std::int64_t)l.d * (l.K - 1), frames) + sizeof(float) * (std::uint64_t)a.CP;
    bytes += History::bytes(a.HP, (std::int64_t)a.dh * (a.Kh - 1), frames) + sizeof(float) * (std::uint64_t)a.HP;
    // The head output and the residual output, each an aligned buffer carrying 16 extra floats.
    bytes += sizeof(float) * (n * (std::uint64_t)(a.HsP + a.CP) + 32);
    zmax = std::max(zmax, n * (std::uint64_t)a.ZP);
  }
  // The shared scratch is counted once, at the largest array's width.
  return bytes + sizeof(float) * (zmax + 16);
}

// Rebuilds every per-frame buffer for the new frame count. A valid cache is then written back, so
// a resize keeps the warm state.
void WaveNet::resizeBuffers(int frames)
{
  size_t zmax = 0;
  for (auto& a : mArrays)
  {
    for (auto& l : a.layers)
    {
      l.hist.allocate(a.CP, (std::int64_t)l.d * (l.K - 1), frames);
      l.cache.resize((size_t)a.CP); // sized here, so that the prewarm that fills it allocates nothing
    }
    a.S.allocate(a.HP, (std::int64_t)a.dh * (a.Kh - 1), frames);
    a.Scache.resize((size_t)a.HP);
    a.h.assign((size_t)frames * (size_t)a.HsP);
    a.res.assign((size_t)frames * (size_t)a.CP);
    zmax = std::max(zmax, (size_t)frames * (size_t)a.ZP);
  }
  // Only the largest n·ZP is needed, because arrays run one after another through the same
  // scratch.
  mZ.assign(zmax);
  if (mCacheValid)
    loadCache();
}

void WaveNet::clearHistories()
{
  for (auto& a : mArrays)
  {
    for (auto& l : a.layers)
      l.hist.clear();
    a.S.clear();
  }
}

// Keeps each history's newest frame. A zero-delay history keeps no past, so there is nothing to
// save.
void WaveNet::saveCache()
{
  for (auto& a : mArrays)
  {
    for (auto& l : a.layers)
      if (l.hist.maxDelay() > 0)
        std::copy(l.hist.last(), l.hist.last() + a.CP, l.cache.begin());
    if (a.S.maxDelay() > 0)
      std::copy(a.S.last(), a.S.last() + a.HP, a.Scache.begin());
  }
  mCacheValid = true;
}

// Returns false when no prewarm has saved a state. Otherwise it fills each history that has a
// delay from its cached frame.
bool WaveNet::loadCache()
{
  if (!mCacheValid)
    return false;
  for (auto& a : mArrays)
  {
    for (auto& l : a.layers)
      if (l.hist.maxDelay() > 0)
        l.hist.fill(l.cache.data());
    if (a.S.maxDelay() > 0)
      a.S.fill(a.Scache.data());
  }
  return true;
}

// Runs enough zeros to flush the whole receptive field. The resulting state is stored so that
// later resets can restore it without running again.
void WaveNet::prewarm()
{
  const dsp::ScopedFlushDenormals flush;
  if (mMaxBufferSize <= 0)
    SetMaxBufferSize(kDefaultMaxBufferSize);
  runZeros(mPrewarm);
  saveCache();
}

void WaveNet::Reset(double sampleRate, int maxBufferSize)
{
  const dsp::ScopedFlushDenormals flush;
  mSampleRate = sampleRate;
  // Read before SetMaxBufferSize. A valid cache with prewarm-on-reset enabled means the buffer
  // resize alone restores the state.
  const bool warm = mCacheValid && mPrewarmOnReset;
  SetMaxBufferSize(maxBufferSize); // fills the histories from the cache when there is one
  if (warm)
    return; // the resting state after silence, as a prewarm would leave it
  // With no cached state, the histories start from silence. A requested prewarm then runs from
  // there and saves the cache.
  clearHistories();
  if (mPrewarmOnReset)
    prewarm();
}

// ----------------------------------------------------------------------------------------------- run
void WaveNet::processChunk(const float* x, float* y, int n)
{
  const size_t na = mArrays.size();
  for (size_t ai = 0; ai < na; ++ai)
  {
    Array& a = mArrays[ai];
    // Only the last array produces samples. Earlier arrays hand their last layer's residual to the
    // next array through res.
    const bool last = ai + 1 == na;
    for (auto& l : a.layers)
      l.hist.prepare(n);
    float* S = a.S.prepare(n);
    // rechannel into the first layer's input
    float* r0 = a.layers[0].hist.cur();
    // The first array's input_size is 1, so R is a single CP-wide column scaled by each input
    // sample.
    if (ai == 0)
    {
      for (int t = 0; t < n; ++t)
        for (int o = 0; o < a.CP; ++o)
          r0[t * a.CP + o] = a.R[(size_t)o] * x[t];
    }
    else
    {
      // each output channel sums over the input channels in order, as one running sum per channel;
      // walking the channels inside the sum keeps those sums independent (and vectorised)
      const Array& p = mArrays[ai - 1];
      // The previous array's residual channels, read at its CP stride.
      const float* v = p.res.data();
      for (int t = 0; t < n; ++t)
      {
        float* r = r0 + t * a.CP;
        std::fill(r, r + a.CP, 0.0f);
        for (int i = 0; i < a.inSize; ++i)
        {
          const float vi = v[t * p.CP + i];
          const float* column = a.R.data() + (size_t)i * (size_t)a.CP;
          for (int o = 0; o < a.CP; ++o)
            r[o] += column[o] * vi;
        }
      }
    }
    // head carry
    if (ai == 0)
      std::memset(S, 0, sizeof(float) * (size_t)(n * a.HP));
    else
    {
      // Hin equals the previous array's Hs (checked in parseWaveNet), so only padding rows above
      // p.Hs become zero.
      const Array& p = mArrays[ai - 1];
      for (int t = 0; t < n; ++t)
        for (int o = 0; o < a.HP; ++o)
          S[t * a.HP + o] = o < p.Hs ? p.h[(size_t)(t * p.HsP + o)] : 0.0f;
    }
    const size_t nl = a.layers.size();
    for (size_t li = 0; li < nl; ++li)
    {
      Layer& l = a.layers[li];
      const int ZP = l.gated ? 2 * a.BP : a.BP;
      const wnk::Kernels& k = l.k;
      // The destination is the next layer's history, or res at the end of a non-last array. The
      // last array's last layer has no residual destination.
      float* out = nullptr;
      if (li + 1 < nl)
        out = a.layers[li + 1].hist.cur();
      else if (!last)
        out = a.res.data();
      // The convolution reads the history through the tap offsets, adds the input mixin of x, and
      // writes ZP rows per frame into mZ.
      wnk::ConvArgs ca{l.hist.cur(), l.off.data(), l.K, a.C, a.CP, ZP, n, l.W.data(), l.bias.data(), l.mix.data(), x, mZ.data()};
      wnk::PostArgs pa{mZ.data(), n, a.C, a.CP, a.B, a.BP, ZP, a.Hin, a.HP, l.gated, a.l1x1, a.h1x1,
                       l.hist.cur(), out, S, l.layer1x1.data(), l.layer1x1Bias.data(), l.head1x1.data(), l.head1x1Bias.data()};
      // One call does the convolution, the activation and the post step.
      if (l.fuse != wnk::kFuseNone)
      {
        k.fused(wnk::FusedArgs{ca, pa, l.fuse, l.fuseSlope});
        continue;
      }
      k.conv(ca);
      if (l.gated)
      {
        // The first half gets the primary activation; the gate half, starting at BP, gets the
        // secondary. Each is applied to B rows.
        applyActivation(l.act, mZ.data(), n, ZP, a.B);
        applyActivation(l.sec, mZ.data() + a.BP, n, ZP, a.B);
      }
      else
        applyActivation(l.act, mZ.data(), n, ZP, ZP); // padded rows are 0 before and harmless after
      // Turns mZ into this layer's residual output and adds its head contribution into S.
      k.post(pa);
    }
    // Convolves S over Kh taps spaced dh apart into a.h.
    wnk::HeadArgs ha{S, n, a.HP, a.Hs, a.HsP, a.Kh, a.dh, a.headW.data(), a.headB.data(), a.h.data()};
    mHead(ha);
    // Histories advance only after every layer and the head have read this chunk's frames.
    for (auto& l : a.layers)
      l.hist.advance(n);
    a.S.advance(n);
    // The output is the first head channel times the head scale.
    if (last)
      for (int t = 0; t < n; ++t)
        y[t] = mHeadScale * a.h[(size_t)(t * a.HsP)];
  }
}

// ----------------------------------------------------------------------------------------------- parse
// Reads one value or a list of exactly n values.
template <class F>
void perLayer(const json& j, size_t n, const std::string& what, int arrayIndex, F f)
{
  // An array must have exactly n entries. A scalar applies to every layer.
  if (j.is_array())
  {
    if (j.size() != n)
      fail("Layer array " + std::to_string(arrayIndex) + ": " + what + " array size (" + std::to_string(j.size())
           + ") must match dilations size (" + std::to_string(n) + ")");
    for (size_t i = 0; i < n; ++i)
      f(i, j[i]);
  }
  else
    for (size_t i = 0; i < n; ++i)
      f(i, j);
}

void checkFilm(const json& la, int ai)
{
  // Each key may be absent, false, or an object with active false. True, or an object whose active
  // is true or missing, is refused.
  static const char* films[] = {"conv_pre_film",  "conv_post_film",  "input_mixin_pre_film", "input_mixin_post_film",
                                "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film"};
  for (const char* key : films)
  {
    auto it = la.find(key);
    if (it == la.end())
      continue;
    if (it->is_boolean())
    {
      if (it->get<bool>())
        fail("Layer array " + std::to_string(ai) + ": FiLM (" + key + ") is not supported by this kit");
      continue;
    }
    const std::string field = "Layer array " + std::to_string(ai) + ": " + key;
    if (!it->is_object())
      wrongType(*it, field, "false or an object");
    const auto active = it->find("active");
    if (active == it->end() || boolValue(*active, field + ".active"))
      fail("Layer array " + std::to_string(ai) + ": FiLM (" + key + ") is not supported by this kit");
  }
}

ArrayCfg parseArray(const json& la, int ai)
{
  ArrayCfg c;
  objectValue(la, "WaveNet: layers[" + std::to_string(ai) + "]");
  const std::string pre = "Layer array " + std::to_string(ai) + ": ";
  const int maxC = limits::kMaxChannels;
  c.inputSize = intMember(la, "input_size", pre + "input_size", 1, maxC);
  c.condSize = intMember(la, "condition_size", pre + "condition_size", 1, maxC);
  c.C = intMember(la, "channels", pre + "channels", 1, maxC);
  // The bottleneck defaults to the channel count when absent or null.
  c.B = la.contains("bottleneck") && !la["bottleneck"].is_null() ? intValue(la["bottleneck"], pre + "bottleneck", 1, maxC) : c.C;
  const json& dil = la.at("dilations");
  if (!dil.is_array() || dil.empty())
    fail(pre + "dilations must be a non-empty array");
  if (dil.size() > (size_t)limits::kMaxLayers)
    fail(pre + std::to_string(dil.size()) + " layers exceed the limit of " + std::to_string(limits::kMaxLayers));
  const size_t N = dil.size();
  c.layers.resize(N);
  for (size_t i = 0; i < N; ++i)
    c.layers[i].d = intValue(dil[i], pre + "dilation", 1, (int)limits::kMaxReceptiveField);
  // kernel sizes
  const bool hasK = la.contains("kernel_size") && !la["kernel_size"].is_null();
  const bool hasKs = la.contains("kernel_sizes") && !la["kernel_sizes"].is_null();
  // Exactly one of the two kernel-size forms must be present.
  if (hasK && hasKs)
    fail(pre + "only one of kernel_size (int) or kernel_sizes (array) may be provided");
  if (!hasK && !hasKs)
    fail(pre + "either kernel_size (int) or kernel_sizes (array) must be provided");
  if (hasK)
    for (auto& l : c.layers)
      l.K = intValue(la["kernel_size"], pre + "kernel_size", 1, limits::kMaxKernelSize);
  else
  {
    const json& ks = la["kernel_sizes"];
    if (!ks.is_array())
      wrongType(ks, pre + "kernel_sizes", "an array");
    if (ks.size() != N)
      fail(pre + "kernel_sizes array size (" + std::to_string(ks.size()) + ") must match dilations size ("
           + std::to_string(N) + ")");
    for (size_t i = 0; i < N; ++i)
      c.layers[i].K = intValue(ks[i], pre + "kernel_sizes", 1, limits::kMaxKernelSize);
  }
  // activation
  perLayer(la.at("activation"), N, "activation", ai, [&](size_t i, const json& j) { c.layers[i].act = parseActivation(j); });
  // gating
  std::vector<std::string> modes(N, "none");
  // When gating_mode is absent or null, the boolean "gated" flag gates all layers or none.
  const bool classicGating = !(la.contains("gating_mode") && !la["gating_mode"].is_null());
  if (!classicGating)
    perLayer(la["gating_mode"], N, "gating_mode", ai,
             [&](size_t i, const json& j) { modes[i] = stringValue(j, pre + "gating_mode"); });
  else if (la.contains("gated") && boolValue(la["gated"], pre + "gated"))
    std::fill(modes.begin(), modes.end(), std::string("gated_classic"));
  // The default gate activation for every gated layer. secondary_activation below can replace it
  // only when gating_mode is given.
  Activation sigmoid;
  sigmoid.kind = Activation::Sigmoid;
  for (size_t i = 0; i < N; ++i)
  {
    const std::string& m = modes[i];
    if (m == "none")
      c.layers[i].gated = false;
    else if (m == "gated" || m == "gated_classic")
    {
      c.layers[i].gated = true;
      c.layers[i].sec = sigmoid;
    }
    else if (m == "blended")
      fail(pre + "gating_mode \"blended\" is not supported by this kit");
    else
      fail("Invalid gating_mode: " + m);
  }
  // The classic "gated" flag always gates with a Sigmoid and does not read secondary_activation, whatever
  // it holds (exporters write a name or a list of nulls there): such files play as plain gated layers.
  if (!classicGating && la.contains("secondary_activation") && !la["secondary_activation"].is_null())
  {
    const json& sa = la["secondary_activation"];
    if (sa.is_array() && sa.size() != N)
      fail(pre + "secondary_activation array size (" + std::to_string(sa.size()) + ") must match dilations size ("
           + std::to_string(N) + ")");
    for (size_t i = 0; i < N; ++i)
    {
      // Ungated layers ignore their entry, but an array must still have one entry per layer.
      if (!c.layers[i].gated)
        continue;
      Activation sec;
      try
      {
        sec = parseActivation(sa.is_array() ? sa[i] : sa);
      }
      catch (const std::runtime_error& e)
      {
        fail(pre + "secondary_activation: " + e.what());
      }
      c.layers[i].sec = sec;
    }
  }
  for (auto& l : c.layers)
  {
    // Slopes are resolved at the bottleneck width. The constructor widens an ungated layer's
    // slopes to BP.
    resolveSlopesPerChannel(l.act, c.B);
    resolveSlopesPerChannel(l.sec, c.B);
  }
  // head
  if (la.contains("head") && !la["head"].is_null())
  {
    const json& h = la["head"];
    if (!h.is_object())
      fail(pre + "expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'");
    c.Hs = intMember(h, "out_channels", pre + "head.out_channels", 1, maxC);
    c.Kh = intMember(h, "kernel_size", pre + "head.kernel_size", 1, limits::kMaxKernelSize);
    c.headBias = boolMember(h, "bias", pre + "head.bias");
    // The head dilation defaults to 1.
    c.dh = h.contains("head_dilation") && !h["head_dilation"].is_null()
             ? intValue(h["head_dilation"], pre + "head.head_dilation", 1, (int)limits::kMaxReceptiveField)
             : 1;
  }
  else if (la.contains("head_size") && la.contains("head_bias"))
  {
    c.Hs = intValue(la["head_size"], pre + "head_size", 1, maxC);
    c.headBias = boolValue(la["head_bias"], pre + "head_bias");
  }
  else
    fail(pre + "expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'");
  // layer1x1 / head1x1
  if (la.contains("layer1x1") && !la["layer1x1"].is_null())
  {
    const json& l = objectValue(la["layer1x1"], pre + "layer1x1");
    c.l1x1 = boolMember(l, "active", pre + "layer1x1.active");
    if (intMember(l, "groups", pre + "layer1x1.groups", 1, maxC) != 1)
      fail(pre + "layer1x1 groups > 1 are not supported by this kit");
  }
  // Without layer1x1, the bottleneck output feeds the residual channels directly, so the two
  // widths must match.
  if (!c.l1x1 && c.B != c.C)
    fail("When layer1x1.active is false, bottleneck (" + std::to_string(c.B) + ") must equal channels ("
         + std::to_string(c.C) + ")");
  // The head sees the bottleneck rows unless an active head1x1 remaps them to its out_channels.
  c.Hin = c.B;
  if (la.contains("head1x1") && !la["head1x1"].is_null())
  {
    const json& h = objectValue(la["head1x1"], pre + "head1x1");
    c.h1x1 = boolMember(h, "active", pre + "head1x1.active");
    // an inactive head1x1 only has to hold integers
    const int lo = c.h1x1 ? 1 : INT_MIN, hi = c.h1x1 ? maxC : INT_MAX;
    const int oc = intMember(h, "out_channels", pre + "head1x1.out_channels", lo, hi);
    if (intMember(h, "groups", pre + "head1x1.groups", lo, hi) != 1 && c.h1x1)
      fail(pre + "head1x1 groups > 1 are not supported by this kit");
    if (c.h1x1)
      c.Hin = oc;
  }
  // Grouped convolutions are accepted only when the group count is absent, null or 1.
  for (const char* g : {"groups_input", "groups_input_mixin"})
    if (la.contains(g) && !la[g].is_null() && intValue(la[g], pre + g, 1, maxC) != 1)
      fail(pre + g + " > 1 (grouped convolution) is not supported by this kit");
  checkFilm(la, ai);
  if (la.contains("slimmable") && !la["slimmable"].is_null())
    fail(pre + "slimmable WaveNets are not supported by this kit");
  // The condition is the mono input, a single channel.
  if (c.condSize != 1)
    fail(pre + "condition_size " + std::to_string(c.condSize) + " is not supported (the condition is the mono input)");
  return c;
}

// Counts weights in the constructor's read order. For example, one array with C=2, input 1, one
// ungated layer with K=3 and B=2, no 1x1s, Hs=1, Kh=1, Hin=2 and a head bias gives 2 + 16 + 3 + 1
// = 22.
size_t countWeights(const std::vector<ArrayCfg>& arrays)
{
  size_t n = 0;
  for (const auto& a : arrays)
  {
    n += (size_t)a.C * a.inputSize;
    for (const auto& l : a.layers)
    {
      const size_t Z = (size_t)(l.gated ? 2 : 1) * a.B;
      n += Z * a.C * l.K + Z + Z * a.condSize;
      if (a.l1x1)
        n += (size_t)a.C * a.B + a.C;
      if (a.h1x1)
        n += (size_t)a.Hin * a.B + a.Hin;
    }
    n += (size_t)a.Hs * a.Hin * a.Kh + (a.headBias ? a.Hs : 0);
  }
  return n + 1; // head scale
}

// Everything the constructor allocates, in the sizes it asks for.
std::uint64_t WaveNet::layoutBytes(const std::vector<ArrayCfg>& arrays)
{
  // an AlignedBuf of n floats holds 16 more, to align its start
  auto aligned = [](std::uint64_t floats) { return (floats + 16) * sizeof(float); };
  // The object and its vectors of arrays and layers, then each aligned buffer and vector the
  // constructor assigns.
  std::uint64_t bytes = sizeof(WaveNet) + arrays.size() * sizeof(Array);
  for (const auto& a : arrays)
  {
    const std::uint64_t C = (std::uint64_t)a.C, B = (std::uint64_t)a.B, CP = (std::uint64_t)pad4(a.C),
                        BP = (std::uint64_t)pad4(a.B), HP = (std::uint64_t)pad4(a.Hin);
    bytes += aligned((std::uint64_t)a.inputSize * CP) + a.layers.size() * sizeof(Layer);
    for (const auto& l : a.layers)
    {
      const std::uint64_t K = (std::uint64_t)l.K, ZP = (l.gated ? 2 : 1) * BP;
      // The tap offsets are a vector of K ints.
      bytes += aligned(K * C * ZP) + 2 * aligned(ZP) + K * sizeof(int); // taps, bias, input mixin, tap offsets
      if (a.l1x1)
        bytes += aligned(B * CP) + aligned(CP);
      if (a.h1x1)
        bytes += aligned(B * HP) + aligned(HP);
      // a PReLU's slopes, one per channel: an ungated layer's cover its padded rows as well
      const std::uint64_t slopes = l.act.slopes.empty() ? 0 : (l.gated ? l.act.slopes.size() : BP);
      bytes += (slopes + l.sec.slopes.size()) * sizeof(float);
    }
    // The head weights, and the head bias at HsP width.
    bytes += aligned((std::uint64_t)a.Hs * (std::uint64_t)a.Kh * HP) + aligned((std::uint64_t)pad4(a.Hs));
  }
  return bytes;
}

std::unique_ptr<DSP> WaveNetCfg::create(std::vector<float> weights, double expectedSampleRate)
{
  // The weight count must match exactly; too few and too many are both refused.
  const size_t need = countWeights(arrays);
  if (weights.size() < need)
    fail("Weight mismatch: provided " + std::to_string(weights.size()) + " weights, but the model expects more.");
  if (weights.size() > need)
    fail("Weight mismatch: assigned " + std::to_string(need) + " weights, but " + std::to_string(weights.size())
         + " were provided.");
  wavenet::requireBoundedSignal(arrays, weights);
  // Memory is reserved before construction, so the constructor's allocations stay within what the
  // shape allows.
  reserveModelMemory(WaveNet::layoutBytes(arrays), "WaveNet: the weights as laid out for processing");
  return std::make_unique<WaveNet>(arrays, weights, expectedSampleRate);
}
} // namespace

// The sample rate is not used here; create receives the expected rate.
std::unique_ptr<ModelConfig> parseWaveNet(const json& config, double /*sampleRate*/)
{
  objectValue(config, "WaveNet: config");
  auto cfg = std::make_unique<WaveNetCfg>();
  if (config.contains("condition_dsp") && !config["condition_dsp"].is_null())
    fail("WaveNet: condition_dsp is not supported by this kit");
  if (config.contains("head") && !config["head"].is_null())
    fail("WaveNet: a post-stack head (config \"head\") is not supported by this kit");
  requireMonoChannels(config, "WaveNet");
  if (!config.at("head_scale").is_number())
    fail("WaveNet: head_scale must be a number");
  const json& layers = config.at("layers");
  if (!layers.is_array() || layers.empty())
    fail("WaveNet: layers must be a non-empty array");
  if (layers.size() > (size_t)limits::kMaxLayerArrays)
    fail("WaveNet: " + std::to_string(layers.size()) + " layer arrays exceed the limit of "
         + std::to_string(limits::kMaxLayerArrays));
  // Summed across arrays, each array adding its layers' and head's delays.
  std::int64_t receptiveField = 0;
  for (size_t i = 0; i < layers.size(); ++i)
  {
    cfg->arrays.push_back(parseArray(layers[i], (int)i));
    const ArrayCfg& a = cfg->arrays.back();
    for (const auto& l : a.layers)
      receptiveField += (std::int64_t)l.d * (l.K - 1);
    receptiveField += (std::int64_t)a.dh * (a.Kh - 1);
    // checked per array, so that the sum never leaves 64 bits
    if (receptiveField > limits::kMaxReceptiveField)
      fail("WaveNet: the receptive field (" + std::to_string(receptiveField) + " samples) exceeds the limit of "
           + std::to_string(limits::kMaxReceptiveField));
  }
  for (size_t i = 0; i < cfg->arrays.size(); ++i)
  {
    const ArrayCfg& a = cfg->arrays[i];
    // The first array reads the mono input. Each later array must take the previous array's
    // channels as input and its head outputs as head input.
    if (i == 0 && a.inputSize != 1)
      fail("WaveNet: the first layer array's input_size must be 1");
    if (i > 0)
    {
      const ArrayCfg& p = cfg->arrays[i - 1];
      if (a.Hin != p.Hs)
        fail("channels of layer " + std::to_string(i) + " (" + std::to_string(a.Hin)
             + ") doesn't match head_size of preceding layer (" + std::to_string(p.Hs) + "!\n");
      if (a.inputSize != p.C)
        fail("Layer array " + std::to_string(i) + ": input_size (" + std::to_string(a.inputSize)
             + ") must equal the channels of the preceding layer array (" + std::to_string(p.C) + ")");
    }
  }
  // The output reads only the first head channel of the last array.
  if (cfg->arrays.back().Hs != 1)
    fail("WaveNet: the last layer array must have one output channel (out_channels other than 1 are not supported)");
  return cfg;
}
} // namespace detail
} // namespace nam
