#pragma once
// The random source of the placement genetic algorithms. Every draw of a layout comes from
// one of these, handed in by the caller, so the same seed and the same parts give the same
// layout; tests may derive from it to script the draws.

#include <cstdint>
#include <random>

class CLayoutRandom {
public:
    static constexpr std::uint32_t kDefaultSeed = 20240611u;

    explicit CLayoutRandom(std::uint32_t seed = kDefaultSeed) : m_engine(seed) {}
    virtual ~CLayoutRandom() = default;

    void Seed(std::uint32_t seed) { m_engine.seed(seed); }
    // A draw in 0 .. 2^31 - 1, the range of the C library's rand on this platform.
    virtual int Next() { return static_cast<int>(m_engine() >> 1); }
    // The rate test of the algorithms: (draw mod 24657) / 24657 below the rate.
    bool Test(double rate) { return static_cast<double>(Next() % 24657) / 24657.0 < rate; }

private:
    std::mt19937 m_engine;
};
