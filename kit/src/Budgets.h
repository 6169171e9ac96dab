// The memory and time budgets of nam/Limits.h, checked while a file's models are built.
#pragma once

#include <cstdint>
#include <string>

namespace nam
{
class DSP;
namespace detail
{
// Zero samples a prewarm of `count` feeds with blocks of `block` frames: rounded up to whole blocks as
// the reference does, unless the rounding would add kMaxPrewarmRounding samples or more.
std::int64_t prewarmFeed(std::int64_t count, int block);

// Opens the accounting of one load on this thread; nested builds (a container's submodels) share the
// outermost one, so that everything one file asks for counts against one budget.
class LoadBudget
{
public:
  LoadBudget();
  ~LoadBudget();
  LoadBudget(const LoadBudget&) = delete;
  LoadBudget& operator=(const LoadBudget&) = delete;
};

// Adds `bytes` (what `what` is about to allocate) to the current load's total; refuses the file when
// the total would pass kMaxModelBytes. Outside a load it checks `bytes` alone.
void reserveModelMemory(std::uint64_t bytes, const std::string& what);

// Refuses a model whose prewarm plus one second of audio at 48 kHz passes kMaxWork.
void requireWorkBudget(const DSP& model, const std::string& architecture);

// Refuses buffers of `bytes` for blocks of `maxBufferSize` frames beyond kMaxModelBytes (a model built
// outside the factory, or a block size the load did not foresee).
void requireBufferBudget(std::uint64_t bytes, int maxBufferSize);
} // namespace detail
} // namespace nam
