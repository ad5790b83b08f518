#pragma once
// The arithmetic of the printer's step series (the code-4 interpolation record): over n
// timer periods each axis advances by increments in 1/512 step that change linearly, and
// the increments of one axis add up to 512 times its step count. Shared by the G-code
// planner and the path generator, which must produce the same bits for the same motion.

#include <cmath>
#include <cstdint>

inline constexpr int kMaxPeriods = 500;
inline constexpr std::int32_t kStepSeriesBias = 0x0FFFFFFF;
// A single piece of motion needing more records than this (about 80 minutes at the usual
// 0.5 ms period) is no print move; it is dropped instead of flooding the program.
inline constexpr double kMaxRecordsPerPiece = 20000.0;

// The first increment for `steps` steps over n periods with the change `change` per
// period: (N n + 512 steps + 511 - ((n (n - 1) change) >> 1)) / n - N, N = 0x0FFFFFFF / n,
// evaluated as the printer's 32-bit arithmetic does (wrapping, truncating division).
std::int32_t StepSeriesFirstIncrement(std::int32_t n, std::int32_t steps, std::int32_t change);

// Truncation toward zero into int32; NaN gives 0 and out-of-range values saturate, so
// outside input never reaches an undefined conversion. Inline: the compilers call it for
// every word and record.
inline std::int32_t TruncToInt32(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}
// The same for a float, compared in float: no float lies in [2^31 - 1, 2^31), so the
// upper bound is 2^31 itself, and the lower one is exact.
inline std::int32_t TruncToInt32(float value) {
    if (value != value) return 0;
    if (value >= 2147483648.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// Timer periods for a piece of `total` seconds: (total / minPeriod + 1) truncated; 0 for
// a piece that cannot be emitted (not finite, negative, or more than kMaxRecordsPerPiece
// records long). Callers hold back pieces shorter than minPeriod before asking. These four
// are inline as well: they are asked for every piece of motion.
inline int PeriodCount(double total, double minPeriod) {
    if (!std::isfinite(total) || total < 0.0) return 0;
    const double periods = total / minPeriod + 1.0;
    if (!(periods < kMaxRecordsPerPiece * kMaxPeriods)) return 0;
    return static_cast<int>(periods);
}
// Timer ticks of one of n periods, rounded to a multiple of 50.
inline int TicksPerPeriod(double total, double timerFrequency, int n) {
    return (TruncToInt32(total * timerFrequency / n) + 25) / 50 * 50;
}
// The same two rules taken in float arithmetic, for the G-code compiler whose times are
// floats: a float quotient can land on an integer that the double one just misses.
inline int PeriodCount(float total, float minPeriod) {
    if (!std::isfinite(total) || total < 0.0f) return 0;
    const float periods = total / minPeriod + 1.0f;
    if (!(periods < static_cast<float>(kMaxRecordsPerPiece * kMaxPeriods))) return 0;
    return static_cast<int>(periods);
}
inline int TicksPerPeriod(float total, float timerFrequency, int n) {
    return (TruncToInt32(total * timerFrequency / static_cast<float>(n)) + 25) / 50 * 50;
}
