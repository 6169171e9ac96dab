// kelvaro-container-gain: the largest magnitude the resampling container hands the model for a host
// input within +-1, at every whole host rate the plug-in runs it at (the container rounds the host
// rate to whole hertz), with the model at 48 kHz. The interpolation kernels have lobes of both signs,
// so a host signal whose signs follow one phase's weights comes out larger than 1; the model's signal
// bound (nam::limits::kMaxModelInputMagnitude) has to cover the largest of these gains.
//
//   kelvaro-container-gain                          every rate from 1 Hz to 768000 Hz, on every core
//   kelvaro-container-gain FROM TO [STEP [THREADS]] the rates from FROM to TO in steps of STEP Hz
//
// Each rate builds the host-to-model kernel table as Reset builds it (ResamplingContainer::
// MaxModelInputGain), without the sample buffers. The cost grows with the rate (up to 4096 phases of
// up to 257 taps at 768 kHz, 50 ms): the rates up to 96 kHz take about 8 minutes of one core, those up
// to 192 kHz about 25, all of them about 5 hours. Threads take small runs of rates as they finish the last.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <dsp/ResamplingContainer.h>
#include <nam/Limits.h>

namespace
{
using Container = dsp::ResamplingContainer<double, 1, 12>;
constexpr double kModelRate = 48000.0;

struct Peak
{
  double gain = 0.0;
  long rate = 0;
};

Peak sweep(long from, long to, long step, unsigned threads)
{
  constexpr long kRun = 64; // rates a thread takes at a time
  std::atomic<long> next{0}; // index of the next rate to take
  std::atomic<long> done{0};
  std::mutex lock;
  Peak overall;
  const long total = (to - from) / step + 1;
  auto work = [&] {
    Peak mine;
    for (long first = next.fetch_add(kRun); first < total; first = next.fetch_add(kRun))
    {
      const long last = std::min(total - 1, first + kRun - 1);
      for (long k = first; k <= last; ++k)
      {
        const long rate = from + k * step;
        const double gain = Container::MaxModelInputGain((double)rate, kModelRate);
        if (gain > mine.gain)
          mine = {gain, rate};
      }
      const long before = done.fetch_add(last - first + 1), after = before + last - first + 1;
      if ((before * 10) / total != (after * 10) / total)
        std::fprintf(stderr, "  %ld %% of the rates\n", (after * 100) / total);
    }
    std::lock_guard<std::mutex> guard(lock);
    if (mine.gain > overall.gain || (mine.gain == overall.gain && mine.rate < overall.rate))
      overall = mine;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back(work);
  for (auto& t : pool)
    t.join();
  return overall;
}
} // namespace

int main(int argc, char** argv)
{
  long from = 1, to = 768000, step = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc >= 3)
  {
    from = std::max(1L, std::atol(argv[1]));
    to = std::max(from, std::atol(argv[2]));
  }
  if (argc >= 4)
    step = std::max(1L, std::atol(argv[3]));
  if (argc >= 5)
    threads = (unsigned)std::max(1, std::atoi(argv[4]));

  std::printf("Host-to-model gain of dsp::ResamplingContainer<double, 1, 12>, model at %.0f Hz\n", kModelRate);
  std::printf("(largest |model input| for a host input within +-1)\n\n");
  std::printf("%10s  %12s\n", "host Hz", "gain");
  for (double rate : {1.0, 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 47999.0, 48000.0, 48001.0, 88200.0,
                      96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0})
    if (rate >= (double)from && rate <= (double)to)
      std::printf("%10.0f  %12.9f\n", rate, Container::MaxModelInputGain(rate, kModelRate));

  std::printf("\nEvery whole rate from %ld to %ld Hz", from, to);
  if (step > 1)
    std::printf(" in steps of %ld Hz", step);
  std::printf(" on %u threads...\n", threads);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const Peak peak = sweep(from, to, step, threads);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("largest gain %.9f at %ld Hz (%.0f s)\n", peak.gain, peak.rate, seconds);
  std::printf("kMaxModelInputMagnitude = %g: %s\n", nam::limits::kMaxModelInputMagnitude,
              peak.gain <= nam::limits::kMaxModelInputMagnitude ? "covers it" : "TOO SMALL");
  return peak.gain <= nam::limits::kMaxModelInputMagnitude ? 0 : 1;
}
