#include "Budgets.h"

#include <stdexcept>

#include "Checks.h"
#include "nam/DSP.h"
#include "nam/Limits.h"
#include "nam/ModelFactory.h"

namespace nam
{
namespace detail
{
namespace
{
// Bytes reserved by the load running on this thread, and how many builds are open inside it.
thread_local std::uint64_t tReserved = 0;
thread_local int tOpenLoads = 0;

std::string bytesText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }
} // namespace

std::int64_t prewarmFeed(std::int64_t count, int block)
{
  if (count <= 0)
    return 0;
  const std::int64_t b = block > 0 ? block : 1;
  const std::int64_t rounded = (count + b - 1) / b * b;
  // The rounding only matters for matching what block-wise feeding gives (an LSTM's state keeps
  // moving under silence); a long host block must not turn a reset into many times the prewarm.
  return rounded - count < limits::kMaxPrewarmRounding ? rounded : count;
}

LoadBudget::LoadBudget()
{
  if (tOpenLoads++ == 0)
    tReserved = 0;
}

LoadBudget::~LoadBudget() { --tOpenLoads; }

void reserveModelMemory(std::uint64_t bytes, const std::string& what)
{
  const std::uint64_t limit = (std::uint64_t)limits::kMaxModelBytes;
  const std::uint64_t before = tOpenLoads > 0 ? tReserved : 0;
  if (bytes > limit || before > limit - bytes)
    throw std::runtime_error(what + " would take " + bytesText(bytes) + (before ? ", with the " + bytesText(before)
                             + " of the models before it in this file" : std::string())
                             + ", above the memory limit of " + bytesText(limit));
  if (tOpenLoads > 0)
    tReserved = before + bytes;
}

void requireWorkBudget(const DSP& model, const std::string& architecture)
{
  const std::int64_t prewarm = model.PrewarmSamples();
  const double work = EstimatedWork(model);
  if (work > limits::kMaxWork)
    throw std::runtime_error(architecture + ": a prewarm of " + std::to_string(prewarm) + " samples and one second of audio "
                             + "would take " + numberText(work) + " multiply-adds (" + numberText(model.WorkPerSample())
                             + " a sample), above the work limit of " + numberText(limits::kMaxWork));
}

void requireBufferBudget(std::uint64_t bytes, int maxBufferSize)
{
  if (bytes > (std::uint64_t)limits::kMaxModelBytes)
    throw std::runtime_error("The model's buffers for blocks of " + std::to_string(maxBufferSize) + " frames would take "
                             + bytesText(bytes) + ", above the limit of " + bytesText((std::uint64_t)limits::kMaxModelBytes));
}
} // namespace detail

double EstimatedWork(const DSP& model)
{
  const std::int64_t prewarm = model.PrewarmSamples();
  // the longest a prewarm runs, whatever the block size (see prewarmFeed)
  const std::int64_t fed = prewarm > 0 ? prewarm + limits::kMaxPrewarmRounding - 1 : 0;
  return model.WorkPerSample() * (double)(fed + limits::kWorkSecondSamples);
}
} // namespace nam
