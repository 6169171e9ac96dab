/*
 * Runs a model subclass chunk by chunk. SetMaxBufferSize checks the buffer budget, then sizes the
 * float staging buffers and the subclass's own buffers for one chunk; process converts double
 * blocks into float chunks; Reset sets the size, clears the state and can prewarm with zeros. When
 * allocation fails, mMaxBufferSize is left at zero, which makes process output silence.
 */
#include "nam/DSP.h"

#include <algorithm>

#include "Budgets.h"
#include "Checks.h"
#include "dsp/ScopedFlushDenormals.h"
#include "nam/Limits.h"

namespace nam
{
DSP::DSP(double expectedSampleRate) : mExpectedSampleRate(expectedSampleRate) {}
DSP::~DSP() = default;

std::uint64_t DSP::BufferBytes(int frames) const
{
  // Two float staging buffers (input and output) of at least one frame each, plus whatever the
  // subclass holds.
  return 2 * sizeof(float) * (std::uint64_t)std::max(frames, 1) + modelBufferBytes(frames);
}

void DSP::SetMaxBufferSize(int n)
{
  n = std::max(n, 1);
  // Buffers are sized for one chunk rather than the host block, so a longer host block only costs
  // more passes of the loop in process.
  const int chunk = std::min(n, kMaxChunkFrames);
  detail::requireBufferBudget(BufferBytes(chunk), n);
  detail::allocateBuffers(
    [&] {
      mMaxBufferSize = n;
      mChunkFrames = chunk;
      mInF.assign((size_t)chunk, 0.0f);
      mOutF.assign((size_t)chunk, 0.0f);
      resizeBuffers(chunk);
    },
    [&] { mMaxBufferSize = 0; });
}

void DSP::process(double** input, double** output, int numFrames)
{
  if (numFrames <= 0)
    return;
  const dsp::ScopedFlushDenormals flush;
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

void DSP::runZeros(std::int64_t count)
{
  if (count <= 0)
    return;
  if (mMaxBufferSize <= 0)
    SetMaxBufferSize(kDefaultMaxBufferSize);
  // The prewarm is rounded to whole host blocks by prewarmFeed, then fed from the zeroed staging
  // buffer a chunk at a time.
  const std::int64_t total = detail::prewarmFeed(count, mMaxBufferSize);
  std::fill(mInF.begin(), mInF.end(), 0.0f);
  for (std::int64_t fed = 0; fed < total;)
  {
    const int n = (int)std::min<std::int64_t>(total - fed, mChunkFrames);
    processChunk(mInF.data(), mOutF.data(), n);
    fed += n;
  }
}

void DSP::prewarm()
{
  const dsp::ScopedFlushDenormals flush;
  runZeros(PrewarmSamples());
}

void DSP::Reset(double sampleRate, int maxBufferSize)
{
  const dsp::ScopedFlushDenormals flush;
  mSampleRate = sampleRate;
  SetMaxBufferSize(maxBufferSize);
  clearState();
  if (mPrewarmOnReset)
    prewarm();
}
} // namespace nam
