// Compiled with -mavx2 -mfma (see kit/CMakeLists.txt); only called after a CPU check.
#include "WaveNetKernels.h"

namespace nam
{
namespace wnk
{
namespace avx2
{
#define KIT_REG_BYTES 32
#include "WaveNetKernels.inl"
#undef KIT_REG_BYTES
} // namespace avx2
} // namespace wnk
} // namespace nam
