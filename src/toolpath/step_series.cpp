#include "toolpath/step_series.h"

namespace {
std::int32_t Wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}
}  // namespace

std::int32_t StepSeriesFirstIncrement(std::int32_t n, std::int32_t steps, std::int32_t change) {
    if (n <= 0) return 0;
    const std::int32_t bias = kStepSeriesBias / n;
    // Each product fits in 64 bits; wrapping to 32 afterwards gives the same bits as the
    // 32-bit evaluation, whose sums and products are taken modulo 2^32.
    const std::int32_t product = Wrap32(static_cast<std::int64_t>(n) * (n - 1) * change);
    const std::int32_t half = product >> 1;  // arithmetic shift
    const std::int32_t sum = Wrap32(static_cast<std::int64_t>(bias) * n + 512LL * steps + 511 - half);
    return Wrap32(static_cast<std::int64_t>(sum / n) - bias);
}
