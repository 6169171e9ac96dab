// Kelvaro model kit: runs a block function that needs a fixed ("model") rate from a host at another rate.
//
// Contract (the one of AudioDSPTools' ResamplingContainer that the program relies on):
//  - construction with the model rate; Reset(host rate, max block) prepares for at most maxBlock host
//    samples per call (allocates; longer calls are split internally);
//  - ProcessBlock(in, out, n, f) writes all n outputs; f receives model-rate chunks of at most
//    ceil(n * model rate / host rate) frames (usually exactly one chunk per call);
//  - if the output side yields m < n samples it prints "Did not yield enough samples (m) to provide the
//    required output buffer (expectedn)! Filling with last sample..." to std::cerr and fills with the last
//    sample (0 when none). By construction this does not happen;
//  - GetLatency(): host samples.
//
// Deliberate improvements over the reference (format note section 11):
//  - both directions use a Kaiser-windowed sinc whose cutoff follows the lower of the two rates, so
//    downsampling (host above the model rate) is band-limited: no aliasing at 88200 / 96000 Hz;
//  - the reported latency is the true delay: with a pass-through callback the output is the input
//    delayed by exactly GetLatency() host samples (band-limited). It is never longer than the
//    reference's true delay (floor of reference latency + 1 + host/model).
// All positions are exact integer "ticks" (1 / lcm(host, model) s), so the phase pattern never drifts.
// The template parameter A only sets the latency budget, as in the reference (A = 12 here).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <numeric>
#include <vector>

#include "dsp/ScopedFlushDenormals.h"

namespace dsp
{
namespace resampling_detail
{
constexpr double kPi = 3.14159265358979323846;

inline int64_t floorDiv(int64_t a, int64_t b) // b > 0
{
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0)
    --q;
  return q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

inline double besselI0(double x)
{
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200; ++k)
  {
    term *= q / ((double)k * (double)k);
    sum += term;
    if (term < sum * 1e-17)
      break;
  }
  return sum;
}

// One direction: input samples at i * pin ticks, output j at j * pout - D ticks, kernel half-span T
// ticks, a Kaiser-windowed sinc of the given cutoff.
struct StageDesign
{
  int64_t pin = 1, pout = 1, D = 0, T = 0;
  double ticksPerSecond = 1.0, cutoffHz = 0.5, beta = 0.0;
};

// Both directions for one pair of rates, rounded to whole hertz as the container runs them.
struct ContainerDesign
{
  int64_t hostRate = 0, modelRate = 0;
  int64_t hostPeriod = 1, modelPeriod = 1; // ticks per host sample, per model sample
  int latency = 0;                          // host samples
  StageDesign toModel, toHost;
};

// A is the container's latency budget (see ResamplingContainer).
template <int A>
ContainerDesign designContainer(double hostSampleRate, double modelSampleRate)
{
  ContainerDesign d;
  int64_t h = (int64_t)std::llround(hostSampleRate), m = (int64_t)std::llround(modelSampleRate);
  if (m < 1)
    m = 48000;
  if (h < 1)
    h = m;
  d.hostRate = h;
  d.modelRate = m;
  const int64_t g = std::gcd(h, m);
  d.hostPeriod = m / g;
  d.modelPeriod = h / g;
  const double U = (double)h * (double)d.hostPeriod; // ticks per second
  // latency: never longer than the reference's true delay (its latency + 1 + host/model)
  const double ratio = (double)h / (double)m;
  const int mid = (int)std::floor(A + 2 + (double)m / (double)h);
  const int refLatency = (int)std::floor(A + 2 + mid * ratio);
  d.latency = (int)std::floor(refLatency + 1 + ratio);
  const int64_t Lt = (int64_t)d.latency * d.hostPeriod;
  const int64_t T1 = (Lt + d.hostPeriod - 1) / 2, T2 = T1; // T1 + T2 < Lt + one host period (see Stage)
  // cutoff: stop band from the lower Nyquist on where the span allows, pass band at least to
  // 83 % of that Nyquist (18.3 kHz at 44.1 kHz)
  const double fN = 0.5 * (double)std::min(h, m);
  const double att = 65.0, beta = 0.1102 * (att - 8.7);
  auto cutoff = [&](int64_t Tt) {
    const double Tsec = (double)Tt / U;
    const double delta = (att - 7.95) / (28.7 * Tsec);
    return std::min(fN, std::max(fN - 0.5 * delta, 0.83 * fN + 0.5 * delta));
  };
  d.toModel = {d.hostPeriod, d.modelPeriod, T1, T1, U, cutoff(T1), beta};
  d.toHost = {d.modelPeriod, d.hostPeriod, Lt - T1, T2, U, cutoff(T2), beta};
  return d;
}

template <typename T, int NumChannels>
class Stage
{
public:
  static constexpr size_t kChannels = static_cast<size_t>(NumChannels);

  // Kernel table and input history for pushes of at most maxPush samples.
  void design(const StageDesign& d, int maxPush)
  {
    designKernel(d);
    // input history: everything an output can reach back to, plus one push
    mKeep = (int)(ceilDiv(mD + mT, mPin) + 2 * ceilDiv(mT, mPin) + 8);
    mCap = mKeep + maxPush + 8;
    for (auto& b : mBuf)
      b.assign((size_t)mCap, T(0));
    mStart = -mKeep; // global index of mBuf[.][0]; indices < 0 hold the silent past
    mFill = mKeep;
  }

  // The kernel table alone: enough to inspect it, not to process.
  void designKernel(const StageDesign& d)
  {
    mPin = d.pin;
    mPout = d.pout;
    mD = d.D;
    mT = d.T;
    mNextOut = 0;
    mNin = 0;
    const int64_t pin = d.pin, Tt = d.T;
    const double ticksPerSecond = d.ticksPerSecond, cutoffHz = d.cutoffHz, beta = d.beta;
    // phase table (exact when the input period has at most kMaxPhases ticks, else quantised)
    mPhases = (int)std::min<int64_t>(pin, kMaxPhases);
    mMaxTaps = (int)(2 * ceilDiv(Tt, pin) + 2);
    mQmin.assign((size_t)mPhases, 0);
    mNtaps.assign((size_t)mPhases, 0);
    mW.assign((size_t)mPhases * (size_t)mMaxTaps, 0.0);
    const double inRate = ticksPerSecond / (double)pin;
    const double Tsec = (double)Tt / ticksPerSecond;
    const double i0b = besselI0(beta);
    for (int ph = 0; ph < mPhases; ++ph)
    {
      const double r = (double)ph * (double)pin / (double)mPhases; // position past the base input, ticks
      const int64_t qmin = (int64_t)std::floor((r - (double)Tt) / (double)pin) + 1;
      const int64_t qmax = (int64_t)std::ceil((r + (double)Tt) / (double)pin) - 1;
      mQmin[(size_t)ph] = (int)qmin;
      int n = 0;
      double sum = 0.0;
      for (int64_t q = qmin; q <= qmax && n < mMaxTaps; ++q, ++n)
      {
        const double dTicks = r - (double)q * (double)pin;
        double w = 0.0;
        if (std::fabs(dTicks) < (double)Tt)
        {
          const double tau = dTicks / ticksPerSecond;
          const double x = 2.0 * cutoffHz * tau;
          const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
          const double u = tau / Tsec;
          const double win = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0b;
          w = 2.0 * cutoffHz / inRate * sinc * win;
        }
        mW[(size_t)ph * (size_t)mMaxTaps + (size_t)n] = w;
        sum += w;
      }
      mNtaps[(size_t)ph] = n;
      if (sum > 0.0 || sum < 0.0)
        for (int k = 0; k < n; ++k)
          mW[(size_t)ph * (size_t)mMaxTaps + (size_t)k] /= sum; // unity gain at DC for every phase
    }
  }

  void clear()
  {
    for (auto& b : mBuf)
      std::fill(b.begin(), b.end(), T(0));
    mNextOut = 0;
    mNin = 0;
    mStart = -mKeep;
    mFill = mKeep;
  }

  void push(T* const* in, int n)
  {
    if (mFill + n > mCap)
    {
      const int drop = mFill - mKeep;
      for (auto& b : mBuf)
        std::memmove(b.data(), b.data() + drop, sizeof(T) * (size_t)mKeep);
      mStart += drop;
      mFill = mKeep;
    }
    for (int c = 0; c < NumChannels; ++c)
      std::memcpy(mBuf[(size_t)c].data() + mFill, in[c], sizeof(T) * (size_t)n);
    mFill += n;
    mNin += n;
  }

  // Outputs that can be computed from the inputs pushed so far.
  int64_t available() const
  {
    const int64_t endExcl = ceilDiv(mNin * mPin + mD - mT, mPout);
    return std::max<int64_t>(0, endExcl - mNextOut);
  }

  void produce(T* const* out, int n)
  {
    for (int k = 0; k < n; ++k, ++mNextOut)
    {
      const Reach reach = locate(mNextOut);
      const double* w = weights(reach.phase);
      const int nt = taps(reach.phase);
      const int64_t first = reach.firstInput - mStart;
      for (int c = 0; c < NumChannels; ++c)
      {
        const T* x = mBuf[(size_t)c].data() + first;
        double s = 0.0;
        for (int q = 0; q < nt; ++q)
          s += w[q] * (double)x[q];
        out[c][k] = (T)s;
      }
    }
  }

  // What output j weighs: taps(phase) inputs from firstInput on (counted from the first input pushed
  // after a design or clear; negative indices are the silent past), with weights(phase).
  struct Reach
  {
    int64_t firstInput;
    int phase;
  };
  Reach locate(int64_t outputIndex) const
  {
    const int64_t pos = outputIndex * mPout - mD;
    const int64_t base = floorDiv(pos, mPin);
    const int64_t r = pos - base * mPin;
    const int ph = (int)(mPhases == mPin ? r : (r * mPhases) / mPin);
    return {base + mQmin[(size_t)ph], ph};
  }
  int phases() const { return mPhases; }
  int taps(int phase) const { return mNtaps[(size_t)phase]; }
  const double* weights(int phase) const { return &mW[(size_t)phase * (size_t)mMaxTaps]; }

  // The largest |output| for inputs within +-1 is the largest sum of absolute weights over the phases:
  // every phase is used (pin and pout are coprime), and an input whose signs follow that phase's weights
  // reaches it. The weights have both signs, so it is above 1.
  double absWeightSum(int phase) const
  {
    double s = 0.0;
    for (int q = 0; q < taps(phase); ++q)
      s += std::fabs(weights(phase)[q]);
    return s;
  }
  int loudestPhase() const
  {
    int best = 0;
    double loudest = absWeightSum(0);
    for (int ph = 1; ph < mPhases; ++ph)
      if (const double sum = absWeightSum(ph); sum > loudest)
      {
        best = ph;
        loudest = sum;
      }
    return best;
  }

private:
  static constexpr int64_t kMaxPhases = 4096;
  int64_t mPin = 1, mPout = 1, mD = 0, mT = 0, mNextOut = 0, mNin = 0, mStart = 0;
  int mPhases = 1, mMaxTaps = 1, mKeep = 0, mCap = 0, mFill = 0;
  std::vector<int> mQmin, mNtaps;
  std::vector<double> mW;
  std::vector<T> mBuf[kChannels];
};
} // namespace resampling_detail

template <typename T, int NumChannels, int A>
class ResamplingContainer
{
public:
  using BlockFunction = std::function<void(T**, T**, int)>;
  static constexpr size_t kChannels = static_cast<size_t>(NumChannels);

  explicit ResamplingContainer(double modelSampleRate) : mModelRate(modelSampleRate) {}

  // Allocates. maxBlockSize host samples per ProcessBlock call (longer calls are split).
  // Preparing again for the same rates and block only clears the histories: the design is the
  // same, and so is everything processed afterwards.
  void Reset(double hostSampleRate, int maxBlockSize = 8192)
  {
    using namespace resampling_detail;
    const ContainerDesign d = designContainer<A>(hostSampleRate, mModelRate);
    if (mPrepared && d.hostRate == mDesignedHost && d.modelRate == mDesignedModel
        && std::max(maxBlockSize, 1) == mMaxBlock)
    {
      mHostRate = hostSampleRate;
      mIn.clear();
      mOut.clear();
      for (int c = 0; c < NumChannels; ++c)
      {
        std::fill(mModelIn[c].begin(), mModelIn[c].end(), T(0));
        std::fill(mModelOut[c].begin(), mModelOut[c].end(), T(0));
      }
      return;
    }
    mHostRate = hostSampleRate;
    mMaxBlock = std::max(maxBlockSize, 1);
    mDesignedHost = d.hostRate;
    mDesignedModel = d.modelRate;
    mPh = d.hostPeriod;
    mPm = d.modelPeriod;
    mLatency = d.latency;
    mModelBlock = (int)ceilDiv((int64_t)mMaxBlock * mPh, mPm) + 1;
    mIn.design(d.toModel, mMaxBlock);
    mOut.design(d.toHost, mModelBlock + 1);
    for (int c = 0; c < NumChannels; ++c)
    {
      mModelIn[c].assign((size_t)mModelBlock, T(0));
      mModelOut[c].assign((size_t)mModelBlock, T(0));
      mInPtr[c] = mModelIn[c].data();
      mOutPtr[c] = mModelOut[c].data();
    }
    mPrepared = true;
  }

  // The largest magnitude the block function can receive at these rates for host inputs within +-1:
  // the largest sum of absolute weights over the phases of the host-to-model stage's kernel table, built
  // as Reset builds it (without the sample buffers). What the block function returns passes the
  // model-to-host stage only after the model, so that stage does not change what the model sees.
  static double MaxModelInputGain(double hostSampleRate, double modelSampleRate)
  {
    resampling_detail::Stage<T, NumChannels> toModel;
    toModel.designKernel(resampling_detail::designContainer<A>(hostSampleRate, modelSampleRate).toModel);
    return toModel.absWeightSum(toModel.loudestPhase());
  }

  int GetLatency() const { return mLatency; }
  double GetHostSampleRate() const { return mHostRate; }
  double GetModelSampleRate() const { return mModelRate; }

  // No allocation (std::function is taken by reference). Runs, func included, with subnormals flushed
  // to zero (see ScopedFlushDenormals.h) and gives the caller back its own floating-point mode.
  void ProcessBlock(T** inputs, T** outputs, int numFrames, const BlockFunction& func)
  {
    if (numFrames <= 0)
      return;
    if (!mPrepared)
      Reset(mModelRate, mMaxBlock); // misuse; keeps the call well-defined
    const ScopedFlushDenormals flush;
    int done = 0;
    while (done < numFrames)
    {
      const int n = std::min(numFrames - done, mMaxBlock);
      T* in[kChannels];
      T* out[kChannels];
      for (int c = 0; c < NumChannels; ++c)
      {
        in[c] = inputs[c] + done;
        out[c] = outputs[c] + done;
      }
      processPiece(in, out, n, func);
      done += n;
    }
  }

private:
  void processPiece(T** in, T** out, int n, const BlockFunction& func)
  {
    mIn.push(in, n);
    const int cmax = (int)resampling_detail::ceilDiv((int64_t)n * mPh, mPm);
    int64_t avail = mIn.available();
    while (avail > 0)
    {
      const int k = (int)std::min<int64_t>(avail, std::min(cmax, mModelBlock));
      mIn.produce(mInPtr, k);
      func(mInPtr, mOutPtr, k);
      mOut.push(mOutPtr, k);
      avail -= k;
    }
    const int m = (int)std::min<int64_t>(mOut.available(), n);
    if (m > 0)
      mOut.produce(out, m);
    if (m < n)
    {
      std::cerr << "Did not yield enough samples (" << m << ") to provide the required output buffer (expected" << n
                << ")! Filling with last sample..." << std::endl;
      for (int c = 0; c < NumChannels; ++c)
      {
        const T last = m > 0 ? out[c][m - 1] : T(0);
        for (int i = m; i < n; ++i)
          out[c][i] = last;
      }
    }
  }

  double mModelRate;
  double mHostRate = 0.0;
  int mMaxBlock = 8192;
  int mModelBlock = 0;
  int mLatency = 0;
  int64_t mPh = 1, mPm = 1;
  int64_t mDesignedHost = 0, mDesignedModel = 0;
  bool mPrepared = false;
  resampling_detail::Stage<T, NumChannels> mIn, mOut;
  std::vector<T> mModelIn[kChannels], mModelOut[kChannels];
  T* mInPtr[kChannels] = {};
  T* mOutPtr[kChannels] = {};
};
} // namespace dsp
