// Kernel interface of the WaveNet layers. The kernels are compiled twice (WaveNetKernelsBase.cpp at the
// project's baseline flags, WaveNetKernelsAVX2.cpp with AVX2+FMA) and chosen at run time.
#pragma once

namespace nam
{
namespace wnk
{
struct ConvArgs
{
  const float* cur; // frame 0 of this chunk in the layer's input history (stride CP)
  const int* off; // K tap offsets in frames: d * (K - 1 - k)
  int K, C, CP, ZP, n;
  const float* W; // (K * C) columns of ZP floats: column (k, i) = W_k[:, i]
  const float* bias; // ZP
  const float* mix; // ZP (condition_size 1)
  const float* cond; // n condition samples
  float* Z; // n frames of ZP floats (output)
};

struct PostArgs
{
  float* Z; // n frames of ZP (in: activated top [0, BP) and gate [BP, 2BP) rows; out: a in [0, BP))
  int n, C, CP, B, BP, ZP, Hin, HP;
  bool gated, l1x1, h1x1;
  const float* in; // layer input frames (stride CP)
  float* out; // next layer input frames (stride CP), or null when nobody reads it
  float* S; // head sum frames (stride HP)
  const float* layer1x1; // B columns of CP
  const float* layer1x1Bias; // CP
  const float* head1x1; // B columns of HP
  const float* head1x1Bias; // HP
};

struct HeadArgs
{
  const float* S; // frame 0 of the chunk in the head-sum history (stride HP)
  int n, HP, Hs, HsP, Kh, dh;
  const float* W; // Hs rows of (Kh * HP): row o, tap k, channel i at o * Kh * HP + k * HP + i
  const float* b; // HsP (zeros without bias)
  float* h; // n frames of HsP (output)
};

// Activations the fused kernel applies in registers (f(0) = 0 for all of them).
enum FusedAct
{
  kFuseNone = 0, // not fusable: conv, then applyActivation, then post
  kFuseLeaky = 1, // x > 0 ? x : slope * x (ReLU: slope 0)
  kFuseHardtanh = 2
};

// Non-gated layer without head1x1, with a fusable activation: convolution, activation, head sum and
// residual in one pass (Z is scratch only).
struct FusedArgs
{
  ConvArgs conv;
  PostArgs post;
  int act; // FusedAct
  float slope;
};

struct Kernels
{
  void (*conv)(const ConvArgs&);
  void (*post)(const PostArgs&);
  void (*fused)(const FusedArgs&); // null when the shape has no fused kernel
};

namespace base
{
Kernels select(int C, int B, bool gated);
void head(const HeadArgs&);
} // namespace base
namespace avx2
{
Kernels select(int C, int B, bool gated);
void head(const HeadArgs&);
} // namespace avx2

// true when the AVX2+FMA kernels are used (CPU support, and KELVARO_KIT_BASELINE not set in the environment)
bool useAVX2();
} // namespace wnk
} // namespace nam
