#pragma once
// Checks of a mesh's shape shared by the suites.

class CSTLModel;

namespace zq::test {

// Every edge used by exactly two facets, once in each direction (closed and consistently
// oriented).
bool IsClosed(CSTLModel& mesh);
// The enclosed volume with its sign: positive when the facets face outwards.
double SignedVolume(CSTLModel& mesh);

}  // namespace zq::test
