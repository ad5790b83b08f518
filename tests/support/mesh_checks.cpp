/*
 * Judges a mesh by walking the facets of all its surfaces, once for its edges and once for its
 * volume.
 */
#include "mesh_checks.h"

#include <map>
#include <utility>

#include "geometry/stl_model.h"

namespace zq::test {

bool IsClosed(CSTLModel& mesh) {
    // Edges are keyed by vertex address, so facets must share their vertex nodes; equal
    // coordinates in separate nodes count as different edges.
    std::map<std::pair<const void*, const void*>, int> directed;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            for (int j = 0; j < 3; ++j) ++directed[{f->m_pVertex[j], f->m_pVertex[(j + 1) % 3]}];
        }
    for (const auto& [edge, count] : directed) {
        if (count != 1) return false;
        auto back = directed.find({edge.second, edge.first});
        if (back == directed.end() || back->second != 1) return false;
    }
    // A mesh without facets is not closed.
    return !directed.empty();
}

double SignedVolume(CSTLModel& mesh) {
    double sum = 0.0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            const tagVertexNode& a = *f->m_pVertex[0];
            const tagVertexNode& b = *f->m_pVertex[1];
            const tagVertexNode& c = *f->m_pVertex[2];
            // Adds six times the signed volume of the tetrahedron from the origin to the facet.
            // The choice of origin cancels out only for a closed mesh.
            sum +=
                a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        }
    return sum / 6.0;
}

}  // namespace zq::test
