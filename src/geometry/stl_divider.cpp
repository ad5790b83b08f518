/*
 * Splits a mesh at a height into an upper and a lower half. The slicer cuts first and leaves marks
 * on the facets; the facet loop reads them to copy each facet whole or in three pieces. The
 * section's loops are then triangulated once, and each triangle goes into both halves with
 * opposite winding. The steps share the slicer's state and one height, so their order matters.
 */
#include "geometry/stl_divider.h"

#include <memory>
#include <utility>

#include "geometry/layer.h"

namespace {

// Needs a and b at different heights. With a->z = 2, b->z = 6 and h = 3, t is 0.25. The result
// takes h itself as z, free of rounding. The calls below pass the lower corner first, so two
// facets sharing an edge compute an identical point, which AddFacet can merge into one vertex.
CPoint3D PointAt(const tagVertexNode* a, const tagVertexNode* b, double h) {
    const double t = (h - a->z) / (b->z - a->z);
    return CPoint3D(a->x + t * (b->x - a->x), a->y + t * (b->y - a->y), h);
}

void Add(CSTLModel& mesh, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
    STLTriangle t;
    t.m_Corner[0] = a;
    t.m_Corner[1] = b;
    t.m_Corner[2] = c;
    mesh.AddFacet(t);
}

}  // namespace

CSTLDivider::~CSTLDivider() {
    m_Result.RemoveAll();
}

int CSTLDivider::Divide(double h) {
    m_Slicer.linkOpenLoops = 1;
    double below = -1e20;
    m_Slicer.SliceAt(&below);
    // Passed by address because the cut may raise h; the split points and the cap below must use
    // the raised value.
    m_Slicer.SliceAt(&h);

    auto* upper = new CSTLModel;
    upper->SetPath("ZQ.ZQ3");
    upper->m_nFileType = 2;
    auto* lower = new CSTLModel;
    lower->SetPath("Down.ZQ3");
    lower->m_nFileType = 2;
    // Drops the halves of an earlier call without deleting them, so the caller must have taken
    // them by now.
    m_Result.RemoveAll();
    m_Result.AddTail(upper);
    m_Result.AddTail(lower);

    if (CSTLModel* model = m_Slicer.model) {
        for (int s = 0; s < model->m_Surfaces.GetSize(); ++s) {
            const CFeatureSurface& surface = *model->m_Surfaces[s];
            for (int i = 0; i < surface.GetSize(); ++i) {
                const CFacet* f = surface[i];
                const tagVertexNode* V0 = f->m_pVertex[0];
                const tagVertexNode* V1 = f->m_pVertex[1];
                const tagVertexNode* V2 = f->m_pVertex[2];
                // The mark acts as the number of corners below the plane; case 1 relies on V0
                // being that corner.
                switch (f->m_nMark) {
                    case 0:
                        Add(*upper, *V0, *V1, *V2);
                        break;
                    case 3:
                        Add(*lower, *V0, *V1, *V2);
                        break;
                    case 1: {
                        const CPoint3D P01 = PointAt(V0, V1, h), P02 = PointAt(V0, V2, h);
                        Add(*lower, *V0, P01, P02);
                        Add(*upper, P02, P01, *V1);
                        Add(*upper, P02, *V1, *V2);
                        break;
                    }
                    default:
                        if ((f->m_nFlags & 1) != 0) {
                            // V0 and V2 below.
                            const CPoint3D P21 = PointAt(V2, V1, h), P01 = PointAt(V0, V1, h);
                            Add(*upper, P21, P01, *V1);
                            Add(*lower, *V0, P01, P21);
                            Add(*lower, *V0, P21, *V2);
                        } else {
                            // V0 and V1 below.
                            const CPoint3D P02 = PointAt(V0, V2, h), P12 = PointAt(V1, V2, h);
                            Add(*upper, P02, P12, *V2);
                            Add(*lower, *V0, P12, P02);
                            Add(*lower, *V0, *V1, P12);
                        }
                        break;
                }
            }
        }
    }

    m_Decompose.ClearEdges();
    m_Decompose.ClearTriangles();
    m_Decompose.m_dHeight = h;
    {
        // The cap is made from the section's own loops (closed, nested and oriented by the
        // cut). Cleaning them on a 0.01 scan raster first would leave the cap up to one
        // scan step short of the walls at the top and bottom of every loop.
        std::unique_ptr<CLayer> outline(m_Slicer.layer.CloneLoops());
        outline->SortLoops(1);
        for (CLoop* loop : outline->loops) {
            // Only the edges start afresh for each loop; the triangles pile up into one cap.
            m_Decompose.ClearEdges();
            m_Decompose.AddLoop(*loop);
            m_Decompose.Decompose();
        }
    }
    for (STLTriangle* t : m_Decompose.m_Triangles) {
        STLTriangle up = *t;
        up.m_Normal[0] = up.m_Normal[1] = 0.0f;
        up.m_Normal[2] = 1.0f;
        lower->AddFacet(up);
    }
    for (STLTriangle* t : m_Decompose.m_Triangles) {
        STLTriangle down = *t;
        // Reverses the winding, so that this cap faces out of the upper half.
        std::swap(down.m_Corner[1], down.m_Corner[2]);
        down.m_Normal[0] = down.m_Normal[1] = 0.0f;
        down.m_Normal[2] = -1.0f;
        upper->AddFacet(down);
    }

    m_Decompose.ClearEdges();
    m_Decompose.ClearTriangles();
    m_Slicer.SliceAt(&below);
    return 1;
}
