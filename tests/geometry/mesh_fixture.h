#pragma once
// A hand-built mesh for facet and surface tests: owns its vertex records; facets are handed
// to a CFeatureSurface (which owns them) or kept here.

#include <memory>
#include <vector>

#include "geometry/facet.h"
#include "geometry/feature_surface.h"

namespace zq::test {

class MeshFixture {
public:
    ~MeshFixture() {
        for (CFacet* f : m_looseFacets) delete f;
    }

    tagVertexNode* Vertex(double x, double y, double z) {
        m_vertices.push_back(
            std::make_unique<tagVertexNode>(CPoint3D(x, y, z), static_cast<int>(m_vertices.size())));
        return m_vertices.back().get();
    }

    // A facet with the given winding (no reordering), its normal computed and listed at its
    // corners. Owned by `surface` when given, else by the fixture.
    CFacet* Facet(tagVertexNode* a, tagVertexNode* b, tagVertexNode* c, CFeatureSurface* surface = nullptr) {
        auto* f = new CFacet(a, b, c);
        f->UpdateNormal();
        a->AppendFacet(f);
        b->AppendFacet(f);
        c->AppendFacet(f);
        if (surface != nullptr) {
            surface->Add(f);
        } else {
            m_looseFacets.push_back(f);
        }
        return f;
    }

private:
    std::vector<std::unique_ptr<tagVertexNode>> m_vertices;
    std::vector<CFacet*> m_looseFacets;
};

}  // namespace zq::test
