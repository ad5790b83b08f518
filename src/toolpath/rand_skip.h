#pragma once
// Moving rand() on without drawing: a job that keeps no records still leaves rand() where
// the records' draws would have left it, and a long job would spend much of its estimate on
// draws whose values nobody reads.

#include <cstdint>

// What `draws` calls of rand() would do to its state, in far fewer steps when the C
// library's generator is the one known here (its additive feedback generator of degree 31);
// otherwise, or for few draws, the draws themselves.
void SkipRandDraws(std::uint64_t draws);
