#pragma once
// CSTLDivider: cuts a mesh with the plane z = h into two closed meshes, the part above and
// the part below, each capped with the flat section. The slicing interface divides models
// at a height with it; the cut outline comes from the section cutter (geometry/stl_slicer.h),
// cleaned by the contour offsetter and triangulated by CTriangleDecompose.
//
// Conventions:
// - Facets keep their orientation (counter-clockwise from outside); crossing facets are
//   split into three pieces on the plane. The cap of the lower half faces up, that of the
//   upper half down.
// - h within 1e-6 of a vertex's z is raised by 2e-6, as the cutter does.
// - The caller sets m_Slicer.model before Divide and clears it before destroying the
//   divider; the two halves in m_Result (upper, then lower) belong to the caller.

#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"
#include "geometry/triangle_decompose.h"

class CSTLDivider {
public:
    CSTLDivider() = default;
    // Empties m_Result without destroying the halves.
    virtual ~CSTLDivider();
    CSTLDivider(const CSTLDivider&) = delete;
    CSTLDivider& operator=(const CSTLDivider&) = delete;

    // Always 1; a plane outside the mesh gives one empty half.
    int Divide(double h);

    CTriangleDecompose m_Decompose;
    CSTLSlicer m_Slicer;
    CSTLModelList m_Result{10};
};
