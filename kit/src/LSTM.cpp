// LSTM (format note section 6).
#include <algorithm>
#include <cmath>

#include "Internal.h"
#include "nam/DSP.h"

namespace nam
{
namespace detail
{
namespace
{
inline float sigm(float x) { return 1.0f / (1.0f + std::exp(-x)); }

class LSTM : public DSP
{
public:
  struct Layer
  {
    int I, H;
    std::vector<float> W; // 4H x (I + H) row-major
    std::vector<float> b, h, c, g, xh;
  };
  LSTM(std::vector<Layer> layers, std::vector<float> U, float u, double sr) : DSP(sr), mLayers(std::move(layers)), mU(std::move(U)), mu(u) {}

  std::int64_t PrewarmSamples() const override { return prewarmSamples(mExpectedSampleRate); }
  // Half a second of the file's rate; the parser refuses a rate whose prewarm is beyond the limit,
  // and the clamp keeps the conversion defined for any rate.
  static std::int64_t prewarmSamples(double expectedSampleRate)
  {
    const double p = std::floor(0.5 * expectedSampleRate);
    if (!(expectedSampleRate > 0.0) || !(p > 0.0))
      return 1;
    return p > (double)limits::kMaxPrewarmSamples ? limits::kMaxPrewarmSamples + 1 : (std::int64_t)p;
  }
  double WorkPerSample() const override
  {
    double work = 0.0;
    for (const auto& L : mLayers) // the gate matrix, then three sigmoids and two tanh per hidden unit
      work += kScalarMultiplyAddWork * 4.0 * L.H * (L.I + L.H) + L.H * 5.0 * kTranscendentalWork;
    return work + kScalarMultiplyAddWork * (mLayers.empty() ? 0 : mLayers.back().H);
  }

  // Refuses the model when a value it stores could pass the signal limit. The gates' sums see the
  // input (within +-kMaxModelInputMagnitude), the layer below's hidden state and the layer's own, which start at the file's
  // values and then stay within +-1 (a sigmoid times a tanh). A cell adds at most 1 in magnitude a
  // sample to a product that does not grow it, so in float it stops growing at 2^25, where adding 1 no
  // longer changes it: its bound is the larger of its starting value and that, plus 1.
  void requireBoundedSignal() const
  {
    for (size_t li = 0; li < mLayers.size(); ++li)
    {
      const Layer& L = mLayers[li];
      const std::string where = "LSTM: layer " + std::to_string(li);
      const int cols = L.I + L.H;
      std::vector<double> xh((size_t)cols, li == 0 ? limits::kMaxModelInputMagnitude : 1.0);
      for (int i = 0; i < L.H; ++i)
        xh[(size_t)(L.I + i)] = std::max(1.0, (double)std::fabs(L.h[(size_t)i]));
      for (int r = 0; r < 4 * L.H; ++r)
      {
        double g = std::fabs((double)L.b[(size_t)r]);
        for (int j = 0; j < cols; ++j)
          g += std::fabs((double)L.W[(size_t)r * (size_t)cols + (size_t)j]) * xh[(size_t)j];
        requireSignalBound(g, where + ", gates");
      }
      for (int i = 0; i < L.H; ++i)
      {
        requireSignalBound(std::max((double)std::fabs(L.c[(size_t)i]), 33554432.0) + 1.0, where + ", cell");
        requireSignalBound(xh[(size_t)(L.I + i)], where + ", hidden state");
      }
    }
    if (mLayers.empty())
      return;
    double y = std::fabs((double)mu);
    for (float v : mU) // from the updated hidden state, within +-1
      y += std::fabs((double)v);
    requireSignalBound(y, "LSTM: the output");
  }

protected:
  void processChunk(const float* x, float* y, int n) override
  {
    if (mLayers.empty())
    {
      for (int t = 0; t < n; ++t)
        y[t] = x[t];
      return;
    }
    for (int t = 0; t < n; ++t)
    {
      const float* in = &x[t];
      for (auto& L : mLayers)
      {
        const int I = L.I, H = L.H, cols = I + H;
        for (int i = 0; i < I; ++i)
          L.xh[(size_t)i] = in[i];
        for (int i = 0; i < H; ++i)
          L.xh[(size_t)(I + i)] = L.h[(size_t)i];
        for (int r = 0; r < 4 * H; ++r)
        {
          const float* w = &L.W[(size_t)(r * cols)];
          float s = L.b[(size_t)r];
          for (int j = 0; j < cols; ++j)
            s += w[j] * L.xh[(size_t)j];
          L.g[(size_t)r] = s;
        }
        for (int i = 0; i < H; ++i)
        {
          const float ig = sigm(L.g[(size_t)i]), fg = sigm(L.g[(size_t)(H + i)]);
          const float zg = std::tanh(L.g[(size_t)(2 * H + i)]), og = sigm(L.g[(size_t)(3 * H + i)]);
          L.c[(size_t)i] = fg * L.c[(size_t)i] + ig * zg;
          L.h[(size_t)i] = og * std::tanh(L.c[(size_t)i]);
        }
        in = L.h.data();
      }
      const auto& last = mLayers.back();
      float s = mu;
      for (int i = 0; i < last.H; ++i)
        s += mU[(size_t)i] * last.h[(size_t)i];
      y[t] = s;
    }
  }

private:
  std::vector<Layer> mLayers;
  std::vector<float> mU;
  float mu;
};

struct LSTMCfg : ModelConfig
{
  int layers = 0, I = 1, H = 0;
  std::unique_ptr<DSP> create(std::vector<float> w, double sr) override
  {
    size_t need = 0;
    for (int l = 0; l < layers; ++l)
    {
      const size_t Il = l == 0 ? (size_t)I : (size_t)H;
      need += 4 * (size_t)H * (Il + H) + 4 * (size_t)H + 2 * (size_t)H;
    }
    need += layers > 0 ? (size_t)H + 1 : 0;
    if (w.size() != need)
      fail("LSTM: weight count mismatch: expected " + std::to_string(need) + " weights, got " + std::to_string(w.size()));
    size_t pos = 0;
    std::vector<LSTM::Layer> L;
    for (int l = 0; l < layers; ++l)
    {
      LSTM::Layer y;
      y.I = l == 0 ? I : H;
      y.H = H;
      const size_t nW = 4 * (size_t)H * (size_t)(y.I + H);
      y.W.assign(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + nW));
      pos += nW;
      y.b.assign(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + 4 * (size_t)H));
      pos += 4 * (size_t)H;
      y.h.assign(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + (size_t)H));
      pos += (size_t)H;
      y.c.assign(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + (size_t)H));
      pos += (size_t)H;
      y.g.assign(4 * (size_t)H, 0.0f);
      y.xh.assign((size_t)(y.I + H), 0.0f);
      L.push_back(std::move(y));
    }
    std::vector<float> U;
    float u = 0.0f;
    if (layers > 0)
    {
      U.assign(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + (size_t)H));
      pos += (size_t)H;
      u = w[pos++];
    }
    auto model = std::unique_ptr<LSTM>(new LSTM(std::move(L), std::move(U), u, sr));
    model->requireBoundedSignal();
    return model;
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseLSTM(const nlohmann::json& config, double sampleRate)
{
  auto cfg = std::make_unique<LSTMCfg>();
  objectValue(config, "LSTM: config");
  cfg->layers = intMember(config, "num_layers", "LSTM: num_layers", 0, limits::kMaxLayers);
  cfg->I = intMember(config, "input_size", "LSTM: input_size", 1, limits::kMaxChannels);
  cfg->H = intMember(config, "hidden_size", "LSTM: hidden_size", cfg->layers > 0 ? 1 : 0, limits::kMaxChannels);
  if (cfg->I != 1)
    fail("LSTM: input_size other than 1 is not supported by this kit");
  requireMonoChannels(config, "LSTM");
  if (LSTM::prewarmSamples(sampleRate) > limits::kMaxPrewarmSamples)
    fail("LSTM: sample_rate " + fmtRate(sampleRate) + " asks for a prewarm of half a second, more than the limit of "
         + std::to_string(limits::kMaxPrewarmSamples) + " samples");
  return cfg;
}
} // namespace detail
} // namespace nam
