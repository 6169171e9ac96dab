// Included by WaveNetKernelsBase.cpp and WaveNetKernelsAVX2.cpp inside namespace nam::wnk::<isa>.
// Uses no inline functions or templates from other headers, so nothing compiled for AVX2 can be merged
// into the baseline code by the linker.

typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));
typedef float v4u __attribute__((vector_size(16), aligned(4), __may_alias__));
typedef float v8u __attribute__((vector_size(32), aligned(4), __may_alias__));

template <int W>
struct VT;
template <>
struct VT<4>
{
  typedef v4 T;
  typedef v4u U;
};
template <>
struct VT<8>
{
  typedef v8 T;
  typedef v8u U;
};

template <int W>
static inline typename VT<W>::T ld(const float* p)
{
  return *(const typename VT<W>::U*)p;
}
template <int W>
static inline void st(float* p, typename VT<W>::T v)
{
  *(typename VT<W>::U*)p = v;
}

static constexpr int cmin(int a, int b) { return a < b ? a : b; }
static constexpr int cmax(int a, int b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------------------------------
// Dilated convolution + mixin + bias, compile-time channel counts. Frames are blocked by TB so that
// TB * NV independent accumulator chains are in flight; each frame is computed in the same order
// whatever the blocking, so the result does not depend on how the signal is cut.
template <int C, int B, bool G>
static void convFixed(const ConvArgs& a)
{
  constexpr int BP = (B + 3) / 4 * 4;
  constexpr int ZP = G ? 2 * BP : BP;
  constexpr int W = (ZP % 8 == 0 && KIT_REG_BYTES >= 32) ? 8 : 4;
  constexpr int NV = ZP / W;
  constexpr int regsPerV = cmax(1, W * 4 / KIT_REG_BYTES);
  constexpr int TB = cmax(1, cmin(8, 8 / (NV * regsPerV)));
  constexpr int CP = (C + 3) / 4 * 4;
  typedef typename VT<W>::T V;

  const int n = a.n, K = a.K;
  const float* const Wt = a.W;
  V bias[NV], mix[NV];
  for (int v = 0; v < NV; ++v)
  {
    bias[v] = ld<W>(a.bias + v * W);
    mix[v] = ld<W>(a.mix + v * W);
  }
  int t = 0;
  for (; t + TB <= n; t += TB)
  {
    V acc[TB][NV];
    for (int f = 0; f < TB; ++f)
      for (int v = 0; v < NV; ++v)
        acc[f][v] = bias[v] + mix[v] * a.cond[t + f];
    for (int k = 0; k < K; ++k)
    {
      const float* src = a.cur + (t - a.off[k]) * CP;
      const float* wk = Wt + k * C * ZP;
      for (int i = 0; i < C; ++i)
      {
        V w[NV];
        for (int v = 0; v < NV; ++v)
          w[v] = ld<W>(wk + i * ZP + v * W);
        for (int f = 0; f < TB; ++f)
        {
          const float s = src[f * CP + i];
          for (int v = 0; v < NV; ++v)
            acc[f][v] += w[v] * s;
        }
      }
    }
    for (int f = 0; f < TB; ++f)
      for (int v = 0; v < NV; ++v)
        st<W>(a.Z + (t + f) * ZP + v * W, acc[f][v]);
  }
  for (; t < n; ++t)
  {
    V acc[NV];
    for (int v = 0; v < NV; ++v)
      acc[v] = bias[v] + mix[v] * a.cond[t];
    for (int k = 0; k < K; ++k)
    {
      const float* src = a.cur + (t - a.off[k]) * CP;
      const float* wk = Wt + k * C * ZP;
      for (int i = 0; i < C; ++i)
      {
        const float s = src[i];
        for (int v = 0; v < NV; ++v)
          acc[v] += ld<W>(wk + i * ZP + v * W) * s;
      }
    }
    for (int v = 0; v < NV; ++v)
      st<W>(a.Z + t * ZP + v * W, acc[v]);
  }
}

// Any channel count: 4-wide vectors, NV of them (up to eight) accumulated in registers at a time (a
// sum kept in memory would pass each tap's update on through a store and a load). Every value still
// adds its terms in tap order, so the result is that of a running sum in the frame itself.
template <int NV>
static inline void convRows(const ConvArgs& a, int t, int r0)
{
  const int K = a.K, C = a.C, CP = a.CP, ZP = a.ZP;
  v4 acc[NV];
  for (int v = 0; v < NV; ++v)
    acc[v] = ld<4>(a.bias + r0 + 4 * v) + ld<4>(a.mix + r0 + 4 * v) * a.cond[t];
  for (int k = 0; k < K; ++k)
  {
    const float* src = a.cur + (t - a.off[k]) * CP;
    const float* wk = a.W + k * C * ZP + r0;
    for (int i = 0; i < C; ++i)
    {
      const float s = src[i];
      for (int v = 0; v < NV; ++v)
        acc[v] += ld<4>(wk + i * ZP + 4 * v) * s;
    }
  }
  for (int v = 0; v < NV; ++v)
    st<4>(a.Z + t * ZP + r0 + 4 * v, acc[v]);
}

static void convGeneric(const ConvArgs& a)
{
  static void (*const rows[9])(const ConvArgs&, int, int) = {nullptr,      &convRows<1>, &convRows<2>,
                                                              &convRows<3>, &convRows<4>, &convRows<5>,
                                                              &convRows<6>, &convRows<7>, &convRows<8>};
  for (int t = 0; t < a.n; ++t)
    for (int r0 = 0; r0 < a.ZP; r0 += 32)
    {
      const int nv = (a.ZP - r0) / 4;
      if (nv >= 8)
        convRows<8>(a, t, r0);
      else
        rows[nv](a, t, r0);
    }
}

// Rows that fill at most two vectors (bottleneck up to 4, or 2 gated) and any channel count: the
// generic kernel would chain every tap's update through the one frame, one dependent multiply-add
// after the other. Here the taps take turns over four accumulators (rotated through registers: the
// newest term goes to the one that has waited longest), combined in a fixed order per frame, so the
// result does not depend on how the signal is cut either.
template <int ZP>
static void convNarrow(const ConvArgs& a)
{
  constexpr int NV = ZP / 4;
  const int n = a.n, K = a.K, C = a.C, CP = a.CP;
  for (int t = 0; t < n; ++t)
  {
    v4 a0[NV] = {}, a1[NV] = {}, a2[NV] = {}, a3[NV] = {};
    for (int k = 0; k < K; ++k)
    {
      const float* src = a.cur + (t - a.off[k]) * CP;
      const float* wk = a.W + k * C * ZP;
      for (int i = 0; i < C; ++i)
      {
        const float s = src[i];
        for (int v = 0; v < NV; ++v)
        {
          const v4 next = a0[v] + ld<4>(wk + i * ZP + v * 4) * s;
          a0[v] = a1[v];
          a1[v] = a2[v];
          a2[v] = a3[v];
          a3[v] = next;
        }
      }
    }
    float* z = a.Z + t * ZP;
    for (int v = 0; v < NV; ++v)
      st<4>(z + v * 4, ld<4>(a.bias + v * 4) + ld<4>(a.mix + v * 4) * a.cond[t] + ((a0[v] + a1[v]) + (a2[v] + a3[v])));
  }
}

// ---------------------------------------------------------------------------------------------------
// After the activation: gate, head sum, residual (layer1x1).
template <int C, int B, bool G>
static void postFixed(const PostArgs& a)
{
  constexpr int BP = (B + 3) / 4 * 4;
  constexpr int CP = (C + 3) / 4 * 4;
  constexpr int ZP = G ? 2 * BP : BP;
  constexpr int WB = (BP % 8 == 0 && KIT_REG_BYTES >= 32) ? 8 : 4;
  constexpr int NB = BP / WB;
  constexpr int WC = (CP % 8 == 0 && KIT_REG_BYTES >= 32) ? 8 : 4;
  constexpr int NC = CP / WC;
  typedef typename VT<WC>::T VC;
  const int n = a.n;
  for (int t = 0; t < n; ++t)
  {
    float* z = a.Z + t * ZP;
    if (G)
      for (int v = 0; v < NB; ++v)
        st<WB>(z + v * WB, ld<WB>(z + v * WB) * ld<WB>(z + BP + v * WB));
    // head sum
    float* S = a.S + t * a.HP;
    if (!a.h1x1)
    {
      for (int v = 0; v < NB; ++v)
        st<WB>(S + v * WB, ld<WB>(S + v * WB) + ld<WB>(z + v * WB));
    }
    else
    {
      for (int r = 0; r < a.HP; r += 4)
      {
        v4 s = ld<4>(S + r) + ld<4>(a.head1x1Bias + r);
        for (int j = 0; j < B; ++j)
          s += ld<4>(a.head1x1 + j * a.HP + r) * z[j];
        st<4>(S + r, s);
      }
    }
    if (!a.out)
      continue;
    const float* in = a.in + t * CP;
    float* out = a.out + t * CP;
    if (a.l1x1)
    {
      VC acc[NC];
      for (int v = 0; v < NC; ++v)
        acc[v] = ld<WC>(a.layer1x1Bias + v * WC);
      for (int j = 0; j < B; ++j)
      {
        const float s = z[j];
        for (int v = 0; v < NC; ++v)
          acc[v] += ld<WC>(a.layer1x1 + j * CP + v * WC) * s;
      }
      for (int v = 0; v < NC; ++v)
        st<WC>(out + v * WC, ld<WC>(in + v * WC) + acc[v]);
    }
    else // an inactive layer1x1 passes the residual on unchanged
    {
      for (int v = 0; v < NC; ++v)
        st<WC>(out + v * WC, ld<WC>(in + v * WC));
    }
  }
}

// init + the sum over j < B of column j of M (columns `stride` floats apart, rows r..r+3) times z[j].
// Wide matrices have other rows to work on meanwhile; a narrow one (a stride of up to 8) would be one
// dependent chain as long as the bottleneck, so there the terms take turns over four accumulators.
static inline v4 columnSum(v4 init, const float* M, int stride, int r, const float* z, int B)
{
  if (stride > 8)
  {
    for (int j = 0; j < B; ++j)
      init += ld<4>(M + j * stride + r) * z[j];
    return init;
  }
  v4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  for (int j = 0; j < B; ++j)
  {
    const v4 next = a0 + ld<4>(M + j * stride + r) * z[j];
    a0 = a1;
    a1 = a2;
    a2 = a3;
    a3 = next;
  }
  return init + ((a0 + a1) + (a2 + a3));
}

static void postGeneric(const PostArgs& a)
{
  const int n = a.n, B = a.B, BP = a.BP, CP = a.CP, ZP = a.ZP, HP = a.HP;
  for (int t = 0; t < n; ++t)
  {
    float* z = a.Z + t * ZP;
    if (a.gated)
      for (int r = 0; r < BP; r += 4)
        st<4>(z + r, ld<4>(z + r) * ld<4>(z + BP + r));
    for (int r = B; r < BP; ++r)
      z[r] = 0.0f;
    float* S = a.S + t * HP;
    if (!a.h1x1)
      for (int r = 0; r < BP; r += 4)
        st<4>(S + r, ld<4>(S + r) + ld<4>(z + r));
    else
      for (int r = 0; r < HP; r += 4)
        st<4>(S + r, columnSum(ld<4>(S + r) + ld<4>(a.head1x1Bias + r), a.head1x1, HP, r, z, B));
    if (!a.out)
      continue;
    const float* in = a.in + t * CP;
    float* out = a.out + t * CP;
    for (int r = 0; r < CP; r += 4)
    {
      v4 acc;
      if (a.l1x1)
        acc = columnSum(ld<4>(a.layer1x1Bias + r), a.layer1x1, CP, r, z, B);
      else // an inactive layer1x1 passes the residual on unchanged
        acc = v4{0.0f, 0.0f, 0.0f, 0.0f};
      st<4>(out + r, ld<4>(in + r) + acc);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Fused non-gated layer: z = conv + mix + bias; a = act(z); S += a; out = in + L a + lambda.
template <int W>
static inline typename VT<W>::T fusedAct(typename VT<W>::T x, int act, float slope)
{
  typedef typename VT<W>::T V;
  const V zero = V{} * 0.0f;
  if (act == kFuseLeaky)
    return x > zero ? x : x * slope;
  const V one = zero + 1.0f, mone = zero - 1.0f;
  x = x < mone ? mone : x;
  return x > one ? one : x;
}

template <int C, int B>
static void fusedFixed(const FusedArgs& fa)
{
  constexpr int BP = (B + 3) / 4 * 4;
  constexpr int CP = (C + 3) / 4 * 4;
  constexpr int W = (BP % 8 == 0 && KIT_REG_BYTES >= 32) ? 8 : 4;
  constexpr int NV = BP / W;
  constexpr int WC = (CP % 8 == 0 && KIT_REG_BYTES >= 32) ? 8 : 4;
  constexpr int NC = CP / WC;
  constexpr int regsPerV = cmax(1, W * 4 / KIT_REG_BYTES);
  constexpr int TB = cmax(1, cmin(8, 8 / (NV * regsPerV)));
  typedef typename VT<W>::T V;
  typedef typename VT<WC>::T VC;
  const ConvArgs& a = fa.conv;
  const PostArgs& p = fa.post;
  const int n = a.n, K = a.K, act = fa.act;
  const float slope = fa.slope;
  const float* const Wt = a.W;
  V bias[NV], mix[NV];
  for (int v = 0; v < NV; ++v)
  {
    bias[v] = ld<W>(a.bias + v * W);
    mix[v] = ld<W>(a.mix + v * W);
  }
  // an inactive layer1x1 has no weights at all: nothing of it is loaded
  VC layer1x1Bias[NC];
  for (int v = 0; v < NC; ++v)
    layer1x1Bias[v] = p.l1x1 ? ld<WC>(p.layer1x1Bias + v * WC) : VC{} * 0.0f;

  // one frame after its z is known (z stored at zf)
  auto finish = [&](int t, float* zf) {
    float* S = p.S + t * BP;
    for (int v = 0; v < NV; ++v)
      st<W>(S + v * W, ld<W>(S + v * W) + ld<W>(zf + v * W));
    if (!p.out)
      return;
    const float* in = p.in + t * CP;
    float* out = p.out + t * CP;
    VC acc[NC];
    for (int v = 0; v < NC; ++v)
      acc[v] = layer1x1Bias[v];
    if (p.l1x1) // an inactive layer1x1 passes the residual on unchanged
      for (int j = 0; j < B; ++j)
      {
        const float s = zf[j];
        for (int v = 0; v < NC; ++v)
          acc[v] += ld<WC>(p.layer1x1 + j * CP + v * WC) * s;
      }
    for (int v = 0; v < NC; ++v)
      st<WC>(out + v * WC, ld<WC>(in + v * WC) + acc[v]);
  };

  int t = 0;
  for (; t + TB <= n; t += TB)
  {
    V acc[TB][NV];
    for (int f = 0; f < TB; ++f)
      for (int v = 0; v < NV; ++v)
        acc[f][v] = bias[v] + mix[v] * a.cond[t + f];
    for (int k = 0; k < K; ++k)
    {
      const float* src = a.cur + (t - a.off[k]) * CP;
      const float* wk = Wt + k * C * BP;
      for (int i = 0; i < C; ++i)
      {
        V w[NV];
        for (int v = 0; v < NV; ++v)
          w[v] = ld<W>(wk + i * BP + v * W);
        for (int f = 0; f < TB; ++f)
        {
          const float s = src[f * CP + i];
          for (int v = 0; v < NV; ++v)
            acc[f][v] += w[v] * s;
        }
      }
    }
    for (int f = 0; f < TB; ++f)
    {
      float* zf = a.Z + (t + f) * BP;
      for (int v = 0; v < NV; ++v)
        st<W>(zf + v * W, fusedAct<W>(acc[f][v], act, slope));
      finish(t + f, zf);
    }
  }
  for (; t < n; ++t)
  {
    V acc[NV];
    for (int v = 0; v < NV; ++v)
      acc[v] = bias[v] + mix[v] * a.cond[t];
    for (int k = 0; k < K; ++k)
    {
      const float* src = a.cur + (t - a.off[k]) * CP;
      const float* wk = Wt + k * C * BP;
      for (int i = 0; i < C; ++i)
      {
        const float s = src[i];
        for (int v = 0; v < NV; ++v)
          acc[v] += ld<W>(wk + i * BP + v * W) * s;
      }
    }
    float* zf = a.Z + t * BP;
    for (int v = 0; v < NV; ++v)
      st<W>(zf + v * W, fusedAct<W>(acc[v], act, slope));
    finish(t, zf);
  }
}

// ---------------------------------------------------------------------------------------------------
static inline float dotv(const float* x, const float* y, int len) // len multiple of 4
{
  v4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  int i = 0;
  for (; i + 16 <= len; i += 16)
  {
    s0 += ld<4>(x + i) * ld<4>(y + i);
    s1 += ld<4>(x + i + 4) * ld<4>(y + i + 4);
    s2 += ld<4>(x + i + 8) * ld<4>(y + i + 8);
    s3 += ld<4>(x + i + 12) * ld<4>(y + i + 12);
  }
  for (; i < len; i += 4)
    s0 += ld<4>(x + i) * ld<4>(y + i);
  const v4 s = (s0 + s1) + (s2 + s3);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// G outputs of a dilated head for frame t, from output o0 on. Taps apart in time: each output keeps one
// running sum over all of them (four accumulators in turn, rotated through registers), not a short dot
// product and its reduction per tap. The outputs of a group share each tap's loads of the head sum and
// interleave their chains, so that a narrow head (a tap of one or two vectors) does not wait on one
// output's latency; each output still adds its terms in the same order.
template <int G>
static inline void headDilatedRows(const HeadArgs& a, int t, int o0, float* h)
{
  v4 a0[G] = {}, a1[G] = {}, a2[G] = {}, a3[G] = {};
  for (int k = 0; k < a.Kh; ++k)
  {
    const float* sk = a.S + (t - a.dh * (a.Kh - 1 - k)) * a.HP;
    const float* wk = a.W + o0 * a.Kh * a.HP + k * a.HP;
    for (int i = 0; i < a.HP; i += 4)
    {
      const v4 s = ld<4>(sk + i);
      for (int g = 0; g < G; ++g)
      {
        const v4 next = a0[g] + ld<4>(wk + g * a.Kh * a.HP + i) * s;
        a0[g] = a1[g];
        a1[g] = a2[g];
        a2[g] = a3[g];
        a3[g] = next;
      }
    }
  }
  for (int g = 0; g < G; ++g)
  {
    const v4 sum = (a0[g] + a1[g]) + (a2[g] + a3[g]);
    h[o0 + g] = a.b[o0 + g] + ((sum[0] + sum[1]) + (sum[2] + sum[3]));
  }
}

void head(const HeadArgs& a)
{
  const int span = a.dh * (a.Kh - 1);
  for (int t = 0; t < a.n; ++t)
  {
    float* h = a.h + t * a.HsP;
    if (a.dh == 1)
      for (int o = 0; o < a.Hs; ++o)
        h[o] = a.b[o] + dotv(a.W + o * a.Kh * a.HP, a.S + (t - span) * a.HP, a.Kh * a.HP);
    else
    {
      int o = 0;
      for (; o + 2 <= a.Hs; o += 2)
        headDilatedRows<2>(a, t, o, h);
      if (o < a.Hs)
        headDilatedRows<1>(a, t, o, h);
    }
    for (int o = a.Hs; o < a.HsP; ++o)
      h[o] = 0.0f;
  }
}

Kernels select(int C, int B, bool gated)
{
#define KIT_SHAPE(c, b)                                                                                                \
  if (C == c && B == b)                                                                                                \
    return gated ? Kernels{&convFixed<c, b, true>, &postFixed<c, b, true>, nullptr}                                     \
                 : Kernels{&convFixed<c, b, false>, &postFixed<c, b, false>, &fusedFixed<c, b>};
  KIT_SHAPE(3, 3)
  KIT_SHAPE(8, 8)
  KIT_SHAPE(16, 16)
  KIT_SHAPE(4, 4)
  KIT_SHAPE(2, 2)
#undef KIT_SHAPE
  const int ZP = (gated ? 2 : 1) * ((B + 3) / 4 * 4);
  if (ZP == 4)
    return Kernels{&convNarrow<4>, &postGeneric, nullptr};
  if (ZP == 8)
    return Kernels{&convNarrow<8>, &postGeneric, nullptr};
  return Kernels{&convGeneric, &postGeneric, nullptr};
}
