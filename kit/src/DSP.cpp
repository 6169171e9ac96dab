#include "nam/DSP.h"

#include <algorithm>

#include "Checks.h"
#include "nam/Limits.h"

namespace nam
{
DSP::DSP(double expectedSampleRate) : mExpectedSampleRate(expectedSampleRate) {}
DSP::~DSP() = default;

void DSP::SetMaxBufferSize(int n)
{
  n = std::max(n, 1);
  const int chunk = std::min(n, kMaxChunkFrames);
  detail::requireBufferBudget(2 * sizeof(float) * (std::uint64_t)chunk, n);
  detail::allocateBuffers(
    [&] {
      mMaxBufferSize = n;
      mChunkFrames = chunk;
      mInF.assign((size_t)chunk, 0.0f);
      mOutF.assign((size_t)chunk, 0.0f);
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
    const int n = std::min(numFrames - done, mChunkFrames);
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
  // The count is rounded up to whole blocks of the announced size (what feeding the prewarm in
  // such blocks gives), then fed in chunks. A block so long that the rounding would run more than
  // the longest prewarm a model may ask for feeds the count as it is: the rounding only matters
  // for matching what block-wise feeding gives, and a host block that long must not turn a reset
  // into minutes of zeros.
  const long block = std::max(mMaxBufferSize, 1);
  const long rounded = (count + block - 1) / block * block;
  const long total = rounded > (long)limits::kMaxPrewarmSamples ? count : rounded;
  std::fill(mInF.begin(), mInF.end(), 0.0f);
  for (long fed = 0; fed < total;)
  {
    const int n = (int)std::min<long>(total - fed, mChunkFrames);
    processChunk(mInF.data(), mOutF.data(), n);
    fed += n;
  }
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
