// libFuzzer target: a model file through the kit's loader, then a reset and a few hundred samples of
// processing, the way nam-run uses a file a user hands it. Anything but a clean load or the kit's own
// std::runtime_error is a finding (the sanitizers report the rest), and so is non-finite output.
#include "FuzzEntryPoints.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

namespace
{
// One scratch file name per process, written for every input and removed as soon as the loader has
// read it: the loader reads files, not memory, and a run must not leave its inputs in the temporary
// folder (a crash in the loader itself leaves the one it crashed on, next to libFuzzer's own copy).
const std::string& scratchPath()
{
  static const std::string path = [] {
    char name[] = "/tmp/kelvaro-fuzz-model-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
      std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

struct ScratchFile
{
  ScratchFile(const uint8_t* data, size_t size)
  {
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
      std::abort();
  }
  ~ScratchFile() { std::remove(scratchPath().c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
};

// A long prewarm of a wide model is legitimate but slow; the fuzzer spends its time on shapes instead.
constexpr long kPrewarmBudget = 8192;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::unique_ptr<nam::DSP> model;
  try
  {
    const ScratchFile file(data, size);
    model = nam::loadModelFile(scratchPath());
  }
  catch (const std::runtime_error&)
  {
    return 0;
  }
  // the last input byte picks the block size and, for a container, the submodel
  const int tail = size ? data[size - 1] : 0;
  const int block = 1 + tail % 97;
  try
  {
    if (auto* container = dynamic_cast<nam::SlimmableContainer*>(model.get()))
      container->setSize((tail % 11) / 10.0);
    if (model->PrewarmSamples() > kPrewarmBudget)
      model->SetPrewarmOnReset(false);
    model->Reset(48000.0, block);
  }
  catch (const std::runtime_error&)
  {
    return 0;
  }
  // within +-1, where the kit promises finite output for every file it accepts: a sine and full-scale spikes
  std::vector<double> x(300), y(300);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(0.05 * (double)i) + (i % 50 == 0 ? 0.5 : 0.0);
  for (size_t pos = 0; pos < x.size(); pos += (size_t)block)
  {
    double* in = x.data() + pos;
    double* out = y.data() + pos;
    model->process(&in, &out, (int)std::min<size_t>((size_t)block, x.size() - pos));
  }
  for (double v : y)
    if (!std::isfinite(v))
      std::abort();
  return 0;
}
