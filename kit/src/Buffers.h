// Aligned float storage and the linear history buffer used by the convolutional models.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nam
{
namespace detail
{
class AlignedBuf
{
public:
  void assign(size_t n, float v = 0.0f)
  {
    // growing gives the old storage back before allocating: growing in place would hold both for a
    // moment, twice the buffers of a model at the memory budget (a smaller size reuses the storage)
    if (n + 16 > mRaw.capacity())
      std::vector<float>().swap(mRaw);
    mRaw.assign(n + 16, v);
    const uintptr_t p = reinterpret_cast<uintptr_t>(mRaw.data());
    mOff = ((64 - (p & 63)) & 63) / sizeof(float);
    mSize = n;
  }
  float* data() { return mRaw.data() + mOff; }
  const float* data() const { return mRaw.data() + mOff; }
  size_t size() const { return mSize; }
  float& operator[](size_t i) { return data()[i]; }
  float operator[](size_t i) const { return data()[i]; }

private:
  std::vector<float> mRaw;
  size_t mOff = 0, mSize = 0;
};

// Frames of `stride` floats. Frames [w - maxDelay, w) are the history; a chunk of n frames is written at
// [w, w + n) and then committed with advance(n). When the end is near, the history is moved to the front.
class History
{
public:
  void allocate(int stride, std::int64_t maxDelay, int maxBlock)
  {
    mStride = stride;
    mMaxDelay = maxDelay;
    mCap = (std::int64_t)frames(maxDelay, maxBlock);
    mBuf.assign((size_t)mCap * (size_t)stride, 0.0f);
    mW = maxDelay;
  }
  // Frames allocate() holds, for checking a size before allocating it.
  static std::uint64_t frames(std::int64_t maxDelay, int maxBlock)
  {
    const std::uint64_t d = (std::uint64_t)maxDelay, b = (std::uint64_t)maxBlock;
    return d + std::max(std::max<std::uint64_t>(4 * b, 2048), 2 * d) + b;
  }
  static std::uint64_t bytes(int stride, std::int64_t maxDelay, int maxBlock)
  {
    return (frames(maxDelay, maxBlock) * (std::uint64_t)stride + 16) * sizeof(float);
  }
  // Makes room for n frames; returns the write position of frame 0 of the chunk.
  float* prepare(int n)
  {
    if (mW + n > mCap)
    {
      std::memmove(mBuf.data(), mBuf.data() + (mW - mMaxDelay) * mStride, sizeof(float) * (size_t)mMaxDelay * (size_t)mStride);
      mW = mMaxDelay;
    }
    return cur();
  }
  float* cur() { return mBuf.data() + mW * mStride; }
  void advance(int n) { mW += n; }
  void clear()
  {
    std::fill(mBuf.data(), mBuf.data() + mBuf.size(), 0.0f);
    mW = mMaxDelay;
  }
  // The whole history holds `frame`.
  void fill(const float* frame)
  {
    mW = mMaxDelay;
    for (std::int64_t t = 0; t < mMaxDelay; ++t)
      std::memcpy(mBuf.data() + t * mStride, frame, sizeof(float) * (size_t)mStride);
  }
  const float* last() const { return mBuf.data() + (mW - 1) * mStride; }
  int stride() const { return mStride; }
  std::int64_t maxDelay() const { return mMaxDelay; }
  bool allocated() const { return mBuf.size() != 0; }

private:
  AlignedBuf mBuf;
  int mStride = 0;
  // 64-bit where long is 32 bits: frames times stride reach past 2^31
  std::int64_t mMaxDelay = 0, mCap = 0, mW = 0;
};
} // namespace detail
} // namespace nam
