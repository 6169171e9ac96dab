#pragma once

#include <memory>
#include <vector>

#include "nam/DSP.h"

namespace nam
{
// Plays exactly one of its submodels (by default the last one).
class SlimmableContainer : public DSP
{
public:
  SlimmableContainer(std::vector<std::unique_ptr<DSP>> submodels, std::vector<double> maxValues,
                     double expectedSampleRate);

  void process(double** input, double** output, int numFrames) override;
  void Reset(double sampleRate, int maxBufferSize) override;
  void prewarm() override;
  std::int64_t PrewarmSamples() const override;
  // What the active submodel costs: the container plays it and nothing else.
  double WorkPerSample() const override;
  void SetPrewarmOnReset(bool on) override;
  void SetMaxBufferSize(int n) override;

  // Size value v in [0, 1]: the active submodel becomes the first i with v < max_value_i, else the last.
  // A change resets the new submodel (allocates; not for the audio thread).
  void setSize(double v);
  int GetActiveIndex() const { return mActive; }
  int NumSubmodels() const { return (int)mSubmodels.size(); }
  DSP& GetSubmodel(int i) { return *mSubmodels[(size_t)i]; }
  const DSP& GetSubmodel(int i) const { return *mSubmodels[(size_t)i]; }

protected:
  void processChunk(const float*, float*, int) override {}

private:
  std::vector<std::unique_ptr<DSP>> mSubmodels;
  std::vector<double> mMaxValues;
  int mActive;
};
} // namespace nam
