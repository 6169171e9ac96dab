// kit-bench: ns per sample of the example models at 48000 Hz, cost of a reset, resampling container.
//   kit-bench [--benchmark_filter=...]            (AVX2+FMA kernels when the CPU has them)
//   KELVARO_KIT_BASELINE=1 kit-bench              (x86-64-v2 baseline kernels only)
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <dsp/ResamplingContainer.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

namespace
{
std::string fixture(const std::string& rel) { return std::string(KIT_FIXTURES) + "/" + rel; }

// A non-negative submodel requires a SlimmableContainer (the reference dynamic_cast throws
// std::bad_cast otherwise) and selects size 0.25 for 0 and 1.0 for anything else; -1 leaves the
// loaded model as it is.
std::unique_ptr<nam::DSP> load(const char* file, int submodel)
{
  auto m = nam::loadModelFile(fixture(std::string("models/") + file));
  if (submodel >= 0)
    dynamic_cast<nam::SlimmableContainer&>(*m).setSize(submodel == 0 ? 0.25 : 1.0);
  return m;
}

void processModel(benchmark::State& state, const char* file, int submodel)
{
  // The block comes from the benchmark argument, so Reset is sized for exactly the calls made
  // below.
  const int block = (int)state.range(0);
  auto m = load(file, submodel);
  m->Reset(48000.0, block);
  std::vector<double> x(48000), y(48000);
  // One second of a 220 Hz tone at half scale, reused as the input for every iteration.
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(2 * 3.14159265358979 * 220.0 * (double)i / 48000.0);
  size_t pos = 0;
  for (auto _ : state)
  {
    // Wraps before a block would run past the end: at 512, 93 blocks fit in 48000 frames and the
    // last 384 are never played.
    if (pos + (size_t)block > x.size())
      pos = 0;
    double* ip = x.data() + pos;
    double* op = y.data() + pos;
    m->process(&ip, &op, block);
    benchmark::DoNotOptimize(y[pos]);
    pos += (size_t)block;
  }
  // A rate of iterations*block*1e-9 per second, inverted, gives nanoseconds per sample: 1e6
  // samples in 0.01 s is 1e-3/0.01 = 0.1, inverted 10 ns.
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["ns_per_sample"] = benchmark::Counter(
    (double)state.iterations() * block * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_A2_8ch(benchmark::State& s) { processModel(s, "A2.nam", 1); }
void BM_A2_3ch(benchmark::State& s) { processModel(s, "A2.nam", 0); }
void BM_WaveNetA1Standard(benchmark::State& s) { processModel(s, "wavenet_a1_standard.nam", -1); }
void BM_LSTM(benchmark::State& s) { processModel(s, "lstm.nam", -1); }
// Each benchmark runs at blocks of 64 and 512, read back as state.range(0).
BENCHMARK(BM_A2_8ch)->Arg(64)->Arg(512);
BENCHMARK(BM_A2_3ch)->Arg(64)->Arg(512);
BENCHMARK(BM_WaveNetA1Standard)->Arg(64)->Arg(512);
BENCHMARK(BM_LSTM)->Arg(64)->Arg(512);

// First reset of a freshly loaded A2.nam: buffers + the real prewarm (6656 zero samples at 512).
void BM_A2_FirstReset(benchmark::State& state)
{
  for (auto _ : state)
  {
    // Loading and, below, destroying the model run with timing paused, so only the first Reset is
    // counted.
    state.PauseTiming();
    auto m = load("A2.nam", -1);
    state.ResumeTiming();
    m->Reset(48000.0, 512);
    benchmark::DoNotOptimize(m.get());
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.SetLabel("load excluded");
}
BENCHMARK(BM_A2_FirstReset)->Unit(benchmark::kMicrosecond);

// Later resets: the cached resting state is copied in, no prewarm runs.
void BM_A2_SecondReset(benchmark::State& state)
{
  auto m = load("A2.nam", -1);
  // One reset before the loop, so each timed one is a later reset.
  m->Reset(48000.0, 512);
  for (auto _ : state)
  {
    m->Reset(48000.0, 512);
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_A2_SecondReset)->Unit(benchmark::kMicrosecond);

// A2 (8 channels) inside the resampling container at 44100 / 96000 Hz, 512-sample host blocks.
void BM_A2_InContainer(benchmark::State& state)
{
  const double host = (double)state.range(0);
  auto m = load("A2.nam", -1);
  // The model's block bound covers the 48 kHz frames one 512-frame host block becomes, plus 16: at
  // 44100 Hz ceil(557.3)+16 = 574, at 96000 Hz 256+16 = 272.
  m->Reset(48000.0, (int)std::ceil(512 * 48000.0 / host) + 16);
  dsp::ResamplingContainer<double, 1, 12> rc(48000.0);
  rc.Reset(host, 8192);
  nam::DSP& model = *m;
  // Captures the model by reference, so m must outlive every ProcessBlock call.
  std::function<void(double**, double**, int)> f = [&model](double** i, double** o, int n) { model.process(i, o, n); };
  std::vector<double> x(512, 0.1), y(512);
  for (auto _ : state)
  {
    double* ip = x.data();
    double* op = y.data();
    rc.ProcessBlock(&ip, &op, 512, f);
    benchmark::DoNotOptimize(y[0]);
  }
  state.counters["ns_per_host_sample"] =
    benchmark::Counter((double)state.iterations() * 512 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_A2_InContainer)->Arg(44100)->Arg(96000);

// The container alone (pass-through callback).
void BM_ContainerIdentity(benchmark::State& state)
{
  const double host = (double)state.range(0);
  dsp::ResamplingContainer<double, 1, 12> rc(48000.0);
  rc.Reset(host, 8192);
  // Copies only channel 0, so the time measured is the container's own resampling.
  std::function<void(double**, double**, int)> f = [](double** i, double** o, int n) {
    for (int k = 0; k < n; ++k)
      o[0][k] = i[0][k];
  };
  std::vector<double> x(512, 0.1), y(512);
  for (auto _ : state)
  {
    double* ip = x.data();
    double* op = y.data();
    rc.ProcessBlock(&ip, &op, 512, f);
    benchmark::DoNotOptimize(y[0]);
  }
  state.counters["ns_per_host_sample"] =
    benchmark::Counter((double)state.iterations() * 512 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ContainerIdentity)->Arg(44100)->Arg(96000);
} // namespace

BENCHMARK_MAIN();
