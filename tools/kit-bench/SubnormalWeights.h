// Model files whose signals sit below float's normal range: every weight of a file replaced by a tiny
// one, so that the benchmark can show what such a file costs in a caller that does not flush
// subnormals itself (the kit flushes them inside every call).
#pragma once

#include <nlohmann/json.hpp>

namespace kitbench
{
// `file` with every weight (its submodels' too) replaced by +-1e-20 in the matrices and +-1e-39, a
// subnormal float, in the biases and a Linear's taps, with signs drawn from `seed`. The first product
// of a weight and a signal is then below the normal range, and every bias keeps the sums there:
// without flushing, each layer computes on subnormals. WaveNet (without a head1x1 or per-layer gating lists), ConvNet without
// batch norm, Linear and SlimmableContainer; anything else is refused (std::runtime_error).
nlohmann::json withSubnormalWeights(const nlohmann::json& file, unsigned seed = 1);
} // namespace kitbench
