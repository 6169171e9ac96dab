// Kelvaro model kit: the base class of every neural model.
#pragma once

#include <cstdint>
#include <vector>

namespace nam
{
// A model with one input and one output channel. Processing is in double at the interface and in
// float32 inside (as the reference library does). Not thread-safe: one thread drives one model.
// process, Reset and prewarm (and every override of them) run with subnormals flushed to zero, in
// whatever mode the caller is (see dsp/ScopedFlushDenormals.h), and give the caller back its own
// floating-point mode on return, by an exception too. An override does the same with one guard.
class DSP
{
public:
  explicit DSP(double expectedSampleRate = -1.0);
  virtual ~DSP();
  DSP(const DSP&) = delete;
  DSP& operator=(const DSP&) = delete;

  // Processes numFrames samples of input[0] into output[0]. Never allocates. Calls of any length are
  // processed in pieces of at most GetChunkFrames(). Before the first Reset it outputs silence.
  virtual void process(double** input, double** output, int numFrames);

  // Records the rate, prepares for calls of up to maxBufferSize frames (allocates), clears the
  // histories and runs the prewarm unless switched off. The buffers behind it hold at most
  // kMaxChunkFrames frames, so a huge block size costs no more memory than a moderate one.
  // Buffers beyond the memory limit of nam/Limits.h are refused (std::runtime_error) before
  // anything changes; running out of memory half-way is the same refusal and leaves the model
  // silent until a reset succeeds.
  virtual void Reset(double sampleRate, int maxBufferSize);

  // Feeds silence until the model sits in its resting state (see PrewarmSamples()).
  virtual void prewarm();
  // Number of zero samples the prewarm needs (0 = no prewarm).
  virtual std::int64_t PrewarmSamples() const { return 0; }
  virtual void SetPrewarmOnReset(bool on) { mPrewarmOnReset = on; }
  bool GetPrewarmOnReset() const { return mPrewarmOnReset; }

  // Prepares for calls of up to n frames (allocates; no prewarm). Buffers beyond the memory limit are
  // refused before anything changes; running out of memory half-way leaves the model unprepared.
  virtual void SetMaxBufferSize(int n);
  // Bytes of the buffers a preparation allocates for chunks of `frames` frames: known before they are
  // allocated, so that a load can add up what its models will need (see nam/Limits.h).
  virtual std::uint64_t BufferBytes(int frames) const;
  // Multiply-adds (or the time of as many) one sample of processing costs, for the work budget of
  // nam/Limits.h. A container answers the work of the submodel it plays; each of its submodels is held
  // to the budget on its own when built.
  virtual double WorkPerSample() const { return 0.0; }
  int GetMaxBufferSize() const { return mMaxBufferSize; }
  // Frames the model works on at once: the block size, up to kMaxChunkFrames.
  int GetChunkFrames() const { return mChunkFrames; }

  double GetExpectedSampleRate() const { return mExpectedSampleRate; }
  // Rate of the last Reset, -1 before the first one.
  double GetSampleRate() const { return mSampleRate; }

  bool HasLoudness() const { return mHasLoudness; }
  double GetLoudness() const { return mLoudness; }
  void SetLoudness(double v) { mLoudness = v; mHasLoudness = true; }
  bool HasInputLevel() const { return mHasInputLevel; }
  double GetInputLevel() const { return mInputLevel; }
  void SetInputLevel(double v) { mInputLevel = v; mHasInputLevel = true; }
  bool HasOutputLevel() const { return mHasOutputLevel; }
  double GetOutputLevel() const { return mOutputLevel; }
  void SetOutputLevel(double v) { mOutputLevel = v; mHasOutputLevel = true; }

  int NumInputChannels() const { return 1; }
  int NumOutputChannels() const { return 1; }

  static constexpr int kDefaultMaxBufferSize = 4096;
  // Every layer's history and scratch is sized for this many frames at most. Output does not depend
  // on how a signal is cut into pieces, so the bound changes memory and nothing else; pieces of this
  // size also keep a layer's working set in cache, which longer ones do not.
  static constexpr int kMaxChunkFrames = 512;

protected:
  // One piece of at most GetChunkFrames() frames, float32 in and out.
  virtual void processChunk(const float* input, float* output, int numFrames) = 0;
  // Clears the state that a Reset clears (histories); called by Reset before the prewarm.
  virtual void clearState() {}
  // The model's own buffers for chunks of `frames` frames: their size, and their allocation (called
  // by SetMaxBufferSize after the budget check, with mChunkFrames already set).
  virtual std::uint64_t modelBufferBytes(int /*frames*/) const { return 0; }
  virtual void resizeBuffers(int /*frames*/) {}
  // Runs the prewarm's zero samples through processChunk, block-rounded as the reference does.
  void runZeros(std::int64_t count);

  double mExpectedSampleRate;
  double mSampleRate = -1.0;
  int mMaxBufferSize = 0;
  int mChunkFrames = 0;
  bool mPrewarmOnReset = true;

private:
  std::vector<float> mInF, mOutF;
  bool mHasLoudness = false, mHasInputLevel = false, mHasOutputLevel = false;
  double mLoudness = 0.0, mInputLevel = 0.0, mOutputLevel = 0.0;
};
} // namespace nam
