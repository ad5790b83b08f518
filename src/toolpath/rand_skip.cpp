#include "toolpath/rand_skip.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

void DrawPlainly(std::uint64_t draws) {
    for (; draws > 0; --draws) static_cast<void>(std::rand());
}

#if defined(__GLIBC__)

// The generator behind rand(): o(n) = o(n - 3) + o(n - 31) mod 2^32, giving o(n) >> 1.
// Its state is the ring of the last 31 values; setstate() names its read position.
constexpr int kDegree = 31;
constexpr int kSeparation = 3;
constexpr int kTypes = 5;
constexpr int kType = 3;
// Below about this a jump costs more than the draws.
constexpr std::uint64_t kLeastJump = std::uint64_t{1} << 14;

using Poly = std::array<std::uint32_t, kDegree>;

// a * b mod x^31 - x^28 - 1, coefficients mod 2^32.
Poly MultiplyMod(const Poly& a, const Poly& b) {
    std::array<std::uint32_t, 2 * kDegree - 1> p{};
    for (int i = 0; i < kDegree; ++i) {
        if (a[i] == 0) continue;
        for (int j = 0; j < kDegree; ++j) p[i + j] += a[i] * b[j];
    }
    // x^31 = x^28 + 1.
    for (int d = 2 * kDegree - 2; d >= kDegree; --d) {
        p[d - kSeparation] += p[d];
        p[d - kDegree] += p[d];
    }
    Poly out;
    std::copy(p.begin(), p.begin() + kDegree, out.begin());
    return out;
}

// x^n mod x^31 - x^28 - 1: o(j + n) is the sum of its coefficients c_i times o(j + i).
Poly PowerOfX(std::uint64_t n) {
    Poly result{};
    result[0] = 1;
    Poly base{};
    base[1] = 1;
    for (; n > 0; n >>= 1) {
        if ((n & 1) != 0) result = MultiplyMod(result, base);
        if (n > 1) base = MultiplyMod(base, base);
    }
    return result;
}

// The state words of the generator rand() uses, read through setstate(): the word before
// them tells the kind of generator and where its read pointer is.
struct HeldState {
    std::int32_t* words = nullptr;  // the header word, then the ring
    int front = 0;                  // ring slot of the oldest value, o(k - 31)
};

// Lends rand() a scratch state to read its own; false when it is not the known generator,
// the own state given back then.
bool TakeState(std::int32_t (&scratch)[kDegree + 1], HeldState& held) {
    scratch[0] = kType;
    char* previous = setstate(reinterpret_cast<char*>(scratch));
    if (previous == nullptr) return false;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(previous);
    const std::int32_t head = words[0];
    if (head < 0 || head % kTypes != kType || head / kTypes >= kDegree) {
        setstate(previous);
        return false;
    }
    held.words = words;
    held.front = (head / kTypes + kSeparation) % kDegree;
    return true;
}

std::uint32_t Ring(const HeldState& held, int i) {
    return static_cast<std::uint32_t>(held.words[1 + (held.front + i) % kDegree]);
}

// Gives rand() its state back `draws` values further on.
void JumpAndGiveBack(const HeldState& held, std::uint64_t draws) {
    // o(k - 31 + i) for i up to 60: the ring, then the next 30 values.
    std::array<std::uint32_t, 2 * kDegree - 1> o;
    for (int i = 0; i < kDegree; ++i) o[i] = Ring(held, i);
    for (int i = kDegree; i < 2 * kDegree - 1; ++i) o[i] = o[i - kSeparation] + o[i - kDegree];
    const Poly c = PowerOfX(draws);
    const int front = static_cast<int>((static_cast<std::uint64_t>(held.front) + draws % kDegree) % kDegree);
    for (int m = 0; m < kDegree; ++m) {
        std::uint32_t v = 0;
        for (int i = 0; i < kDegree; ++i) v += c[i] * o[m + i];
        held.words[1 + (front + m) % kDegree] = static_cast<std::int32_t>(v);
    }
    held.words[0] = kTypes * ((front + kDegree - kSeparation) % kDegree) + kType;
    setstate(reinterpret_cast<char*>(held.words));
}

#endif

}  // namespace

void SkipRandDraws(std::uint64_t draws) {
#if defined(__GLIBC__)
    if (draws >= kLeastJump) {
        std::int32_t scratch[kDegree + 1] = {};
        HeldState held;
        if (TakeState(scratch, held)) {
            // The next value as the ring tells it, against rand() itself: a generator laid
            // out otherwise is drawn plainly.
            const std::uint32_t next = Ring(held, 0) + Ring(held, kDegree - kSeparation);
            setstate(reinterpret_cast<char*>(held.words));
            const int drawn = std::rand();
            --draws;
            if (static_cast<std::uint32_t>(drawn) == next >> 1 && TakeState(scratch, held)) {
                JumpAndGiveBack(held, draws);
                return;
            }
        }
    }
#endif
    DrawPlainly(draws);
}
