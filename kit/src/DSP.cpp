#include "nam/DSP.h"

#include <algorithm>

#include "Checks.h"

namespace nam
{
DSP::DSP(double expectedSampleRate) : mExpectedSampleRate(expectedSampleRate) {}
DSP::~DSP() = default;

void DSP::SetMaxBufferSize(int n)
{
  n = std::max(n, 1);
  detail::requireBufferBudget(2 * sizeof(float) * (std::uint64_t)n, n);
  detail::allocateBuffers(
    [&] {
      mMaxBufferSize = n;
      mInF.assign((size_t)n, 0.0f);
      mOutF.assign((size_t)n, 0.0f);
    },
    [&] { mMaxBufferSize = 0; });
}

void DSP::process(double** input, double** output, int numFrames)
{
  if (numFrames <= 0)
    return;
  if (mMaxBufferSize <= 0) // only possible for a model built outside the factory
  {
    std::fill(output[0], output[0] + numFrames, 0.0);
    return;
  }
  const double* in = input[0];
  double* out = output[0];
  int done = 0;
  while (done < numFrames)
  {
    const int n = std::min(numFrames - done, mMaxBufferSize);
    for (int i = 0; i < n; ++i)
      mInF[(size_t)i] = (float)in[done + i];
    processChunk(mInF.data(), mOutF.data(), n);
    for (int i = 0; i < n; ++i)
      out[done + i] = (double)mOutF[(size_t)i];
    done += n;
  }
}

void DSP::runZeros(long count)
{
  if (count <= 0)
    return;
  if (mMaxBufferSize <= 0)
    SetMaxBufferSize(kDefaultMaxBufferSize);
  const int block = std::max(mMaxBufferSize, 1);
  std::fill(mInF.begin(), mInF.end(), 0.0f);
  for (long fed = 0; fed < count; fed += block)
    processChunk(mInF.data(), mOutF.data(), block);
}

void DSP::prewarm() { runZeros(PrewarmSamples()); }

void DSP::Reset(double sampleRate, int maxBufferSize)
{
  mSampleRate = sampleRate;
  SetMaxBufferSize(maxBufferSize);
  clearState();
  if (mPrewarmOnReset)
    prewarm();
}
} // namespace nam
