#include "toolpath/step_series.h"

#include <cmath>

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

int PeriodCount(double total, double minPeriod) {
    if (!std::isfinite(total) || total < 0.0) return 0;
    const double periods = total / minPeriod + 1.0;
    if (!(periods < kMaxRecordsPerPiece * kMaxPeriods)) return 0;
    return static_cast<int>(periods);
}

int TicksPerPeriod(double total, double timerFrequency, int n) {
    return (TruncToInt32(total * timerFrequency / n) + 25) / 50 * 50;
}

int PeriodCount(float total, float minPeriod) {
    if (!std::isfinite(total) || total < 0.0f) return 0;
    const float periods = total / minPeriod + 1.0f;
    if (!(periods < static_cast<float>(kMaxRecordsPerPiece * kMaxPeriods))) return 0;
    return static_cast<int>(periods);
}

int TicksPerPeriod(float total, float timerFrequency, int n) {
    return (TruncToInt32(total * timerFrequency / static_cast<float>(n)) + 25) / 50 * 50;
}
