#pragma once
// Hands one triangle to the caller's delegate with its facet normal.

#include <opencv2/core/types_c.h>

#include <vector>

#include "glyptor/relief_types.h"

namespace glyptor {

// The normal of a degenerate triangle (coinciding points) is written as (0, 0, 0).
void EmitTriangle(const CvPoint3D32f& a, const CvPoint3D32f& b, const CvPoint3D32f& c,
                  std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);

// A float step count truncated to int; false when it is not finite, negative or absurdly
// large (sizes that would make no sensible shape).
bool TruncCount(double value, int& count);

}  // namespace glyptor
