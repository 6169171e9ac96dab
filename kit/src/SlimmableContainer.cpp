#include "nam/SlimmableContainer.h"

#include "Internal.h"
#include "dsp/ScopedFlushDenormals.h"
#include "nam/ModelFactory.h"

namespace nam
{
SlimmableContainer::SlimmableContainer(std::vector<std::unique_ptr<DSP>> submodels, std::vector<double> maxValues,
                                       double expectedSampleRate)
: DSP(expectedSampleRate)
, mSubmodels(std::move(submodels))
, mMaxValues(std::move(maxValues))
, mActive((int)mSubmodels.size() - 1)
{
}

// The container's own entry points hold the guard as well: the submodel's would do today, but
// whatever the container ever computes itself then runs in the same mode.
void SlimmableContainer::process(double** input, double** output, int numFrames)
{
  const dsp::ScopedFlushDenormals flush;
  mSubmodels[(size_t)mActive]->process(input, output, numFrames);
}

// The active submodel first: when it refuses a size, the container keeps the one that still holds.
void SlimmableContainer::SetMaxBufferSize(int n)
{
  mSubmodels[(size_t)mActive]->SetMaxBufferSize(n);
  mMaxBufferSize = std::max(n, 1);
  mChunkFrames = std::min(mMaxBufferSize, kMaxChunkFrames);
}

void SlimmableContainer::Reset(double sampleRate, int maxBufferSize)
{
  const dsp::ScopedFlushDenormals flush;
  mSampleRate = sampleRate;
  mSubmodels[(size_t)mActive]->Reset(sampleRate, maxBufferSize);
  mMaxBufferSize = std::max(maxBufferSize, 1);
  mChunkFrames = std::min(mMaxBufferSize, kMaxChunkFrames);
}

void SlimmableContainer::prewarm()
{
  const dsp::ScopedFlushDenormals flush;
  mSubmodels[(size_t)mActive]->prewarm();
}
std::int64_t SlimmableContainer::PrewarmSamples() const { return mSubmodels[(size_t)mActive]->PrewarmSamples(); }
double SlimmableContainer::WorkPerSample() const { return mSubmodels[(size_t)mActive]->WorkPerSample(); }

void SlimmableContainer::SetPrewarmOnReset(bool on)
{
  DSP::SetPrewarmOnReset(on);
  for (auto& m : mSubmodels)
    m->SetPrewarmOnReset(on);
}

void SlimmableContainer::setSize(double v)
{
  int idx = (int)mSubmodels.size() - 1;
  for (size_t i = 0; i < mMaxValues.size(); ++i)
    if (v < mMaxValues[i])
    {
      idx = (int)i;
      break;
    }
  if (idx == mActive)
    return;
  const double rate = mSampleRate > 0.0 ? mSampleRate : mExpectedSampleRate;
  const int block = mMaxBufferSize > 0 ? mMaxBufferSize : kDefaultMaxBufferSize;
  mSubmodels[(size_t)idx]->Reset(rate, block);
  mActive = idx;
}

namespace detail
{
namespace
{
// The rate a model was trained at: its own, or for a container without one, the rate its submodels
// agree on (-1 when nothing inside names one).
double knownRate(const DSP& model)
{
  if (model.GetExpectedSampleRate() > 0.0)
    return model.GetExpectedSampleRate();
  if (auto* container = dynamic_cast<const SlimmableContainer*>(&model))
    for (int i = 0; i < container->NumSubmodels(); ++i)
    {
      const double rate = knownRate(container->GetSubmodel(i));
      if (rate > 0.0)
        return rate;
    }
  return -1.0;
}

struct SlimmableCfg : ModelConfig
{
  std::vector<std::unique_ptr<DSP>> models;
  std::vector<double> maxValues;
  std::unique_ptr<DSP> create(std::vector<float>, double expectedSampleRate) override
  {
    if (models.empty())
      fail("SlimmableContainer: configuration already used");
    return std::make_unique<SlimmableContainer>(std::move(models), std::move(maxValues), expectedSampleRate);
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseSlimmable(const nlohmann::json& config, double sampleRate)
{
  objectValue(config, "SlimmableContainer: config");
  if (!config.contains("submodels") || !config["submodels"].is_array() || config["submodels"].empty())
    fail("SlimmableContainer: 'submodels' must be a non-empty array");
  if (config["submodels"].size() > (size_t)limits::kMaxSubmodels)
    fail("SlimmableContainer: " + std::to_string(config["submodels"].size()) + " submodels exceed the limit of "
         + std::to_string(limits::kMaxSubmodels));
  auto cfg = std::make_unique<SlimmableCfg>();
  std::vector<double> rates;
  for (const auto& e : config["submodels"])
  {
    if (!e.is_object())
      fail("SlimmableContainer: each submodel must be an object with max_value and model");
    const nlohmann::json& maxValue = e.at("max_value");
    if (!maxValue.is_number())
      wrongType(maxValue, "SlimmableContainer: max_value", "a number");
    const double mv = maxValue.get<double>();
    const nlohmann::json& m = e.at("model");
    if (!m.is_object())
      fail("SlimmableContainer: submodel 'model' must be an object");
    cfg->models.push_back(createNested(m, "submodel"));
    rates.push_back(knownRate(*cfg->models.back()));
    cfg->maxValues.push_back(mv);
  }
  for (size_t i = 1; i < cfg->maxValues.size(); ++i)
    if (!(cfg->maxValues[i] > cfg->maxValues[i - 1]))
      fail("ContainerModel: submodels must be sorted by ascending max_value");
  if (!(cfg->maxValues.back() >= 1.0))
    fail("ContainerModel: last submodel max_value must be >= 1.0");
  // without a rate of its own the container still holds one model: its submodels must agree with each other
  double expected = sampleRate;
  for (double r : rates)
  {
    if (!(expected > 0.0))
      expected = r;
    else if (r > 0.0 && r != expected)
      fail("ContainerModel: submodel sample rate mismatch (expected " + fmtRate(expected) + ", got " + fmtRate(r) + ")");
  }
  return cfg;
}
} // namespace detail
} // namespace nam
