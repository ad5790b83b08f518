// The regrouping passes answer every neighbour question from one table built in linear time;
// the lookups (CFacet::GetAdjacentFacet) search the vertices' facet lists. On real files
// (written by Debian's openscad and admesh) and on made meshes with fans, edges shared by
// three or more facets and facets turned over, both must give the same neighbour at both ends
// of every edge, and the passes the same surfaces.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "case_name.h"
#include "geometry/mesh_regrouping.h"
#include "geometry/stl_model.h"
#include "mesh_builders.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;
using zq::test::Tri;

bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// A cone's apex: a fan of `n` facets round one vertex (past the short-list search), with its
// base as a fan round the centre.
std::vector<STLTriangle> Cone(int n, CPoint3D at) {
    std::vector<STLTriangle> out;
    const CPoint3D apex(at.x, at.y, at.z + 5), centre = at;
    for (int i = 0; i < n; ++i) {
        auto rim = [&](int k) {
            const double phi = 2 * std::numbers::pi * (k % n) / n;
            return CPoint3D(at.x + 3 * std::cos(phi), at.y + 3 * std::sin(phi), at.z);
        };
        out.push_back(Tri(rim(i), rim(i + 1), apex));
        out.push_back(Tri(centre, rim(i + 1), rim(i)));
    }
    return out;
}

// Pages round one spine: `pages` fans of facets on the edge (0,0,0)-(0,0,4), each page a fan
// of `leaves` facets round its far corner, every other page wound the other way.
std::vector<STLTriangle> Book(int pages, int leaves) {
    std::vector<STLTriangle> out;
    const CPoint3D a(0, 0, 0), b(0, 0, 4);
    for (int p = 0; p < pages; ++p) {
        const double phi = 2 * std::numbers::pi * p / pages;
        const CPoint3D far(3 * std::cos(phi), 3 * std::sin(phi), 2);
        if (p % 2 == 0)
            out.push_back(Tri(a, b, far));
        else
            out.push_back(Tri(b, a, far));
        for (int k = 0; k < leaves; ++k) {
            const double t = 0.3 + 0.1 * k;
            const CPoint3D q(far.x + std::cos(phi + t), far.y + std::sin(phi + t), 2 + 0.2 * k);
            const CPoint3D r(far.x + std::cos(phi + t + 0.1), far.y + std::sin(phi + t + 0.1), 2.2 + 0.2 * k);
            out.push_back(Tri(far, q, r));
        }
    }
    return out;
}

// The bumped sphere with every seventh facet turned over, and a second fin on one of its
// edges, so that edge is shared by three facets.
std::vector<STLTriangle> FlippedSphereWithFin() {
    std::vector<STLTriangle> out = zq::test::UvSphere(10, 12, 40);
    for (size_t i = 0; i < out.size(); i += 7) std::swap(out[i].m_Corner[1], out[i].m_Corner[2]);
    const STLTriangle& t = out[100];
    out.push_back(Tri(t.m_Corner[0], t.m_Corner[1], CPoint3D(0, 0, 30)));
    out.push_back(Tri(t.m_Corner[1], t.m_Corner[0], CPoint3D(0, 30, 0)));
    return out;
}

// A hub of 40 facets whose every spoke is shared by three facets (past the short-list search).
std::vector<STLTriangle> SharedHub() {
    std::vector<STLTriangle> out;
    const int n = 40;
    const CPoint3D hub(0, 0, 0);
    auto rim = [&](int k, double z) {
        const double phi = 2 * std::numbers::pi * (k % n) / n;
        return CPoint3D(4 * std::cos(phi), 4 * std::sin(phi), z);
    };
    for (int i = 0; i < n; ++i) {
        out.push_back(Tri(hub, rim(i, 0), rim(i + 1, 0)));
        out.push_back(Tri(rim(i, 0), hub, CPoint3D(rim(i, 0).x, rim(i, 0).y, 2 + i % 3)));
    }
    return out;
}

// Pages on a spine whose two ends are hubs of `fan` facets each, made before the pages: the
// facets across the spine come late in both ends' lists.
std::vector<STLTriangle> SpineBetweenHubs(int fan) {
    std::vector<STLTriangle> out;
    for (const double z : {0.0, 4.0}) {
        const CPoint3D hub(0, 0, z);
        const double rimZ = z == 0.0 ? -1.0 : 5.0;
        auto rim = [&](int k) {
            const double phi = 2 * std::numbers::pi * (k % fan) / fan;
            return CPoint3D(2 * std::cos(phi), 2 * std::sin(phi), rimZ);
        };
        for (int i = 0; i < fan; ++i) out.push_back(Tri(hub, rim(i), rim(i + 1)));
    }
    for (const STLTriangle& t : Book(5, 1)) out.push_back(t);
    return out;
}

fs::path WriteScad(const fs::path& dir, const char* name, const char* source) {
    const fs::path scad = dir / (std::string(name) + ".scad");
    std::ofstream(scad) << source;
    return scad;
}

struct MeshCase {
    const char* name;
    // Fills the mesh; false skips the case (a program is not installed).
    std::function<bool(const fs::path& dir, CSTLModel& mesh)> fill;
};

bool Made(CSTLModel& mesh, const std::vector<STLTriangle>& triangles) {
    zq::test::AddTriangles(mesh, triangles);
    return true;
}

// openscad's STL of a union with a cone (its apex a fan) and a sphere.
bool FromOpenscad(const fs::path& dir, CSTLModel& mesh) {
    if (!Installed("openscad")) return false;
    const fs::path stl = dir / "part.stl";
    if (!fs::exists(stl)) {
        const fs::path scad =
            WriteScad(dir, "part",
                      "union() { cube(20); translate([10, 10, 20]) cylinder(r1=8, r2=0, h=10, $fn=90);\n"
                      "  translate([20, 20, 20]) sphere(6, $fn=30); }\n"
                      "translate([40, 0, 0]) difference() { cube(10); translate([5, 5, -1]) "
                      "cylinder(r=3, h=12, $fn=40); }\n");
        const std::string cmd = "openscad -o '" + stl.string() + "' '" + scad.string() + "' > /dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    return mesh.ReadSTL(stl.string().c_str(), 0) == 1;
}

// admesh's binary STL of a made mesh with facets turned over, after its own repair.
bool FromAdmesh(const fs::path& dir, CSTLModel& mesh) {
    if (!Installed("admesh")) return false;
    const fs::path in = dir / "in.stl", out = dir / "admesh.stl";
    CSTLModel source;
    zq::test::AddTriangles(source, FlippedSphereWithFin());
    zq::test::AddTriangles(source, Cone(60, CPoint3D(30, 0, 0)));
    if (source.WriteSTL(in.string().c_str(), 2) != 1) return false;
    const std::string cmd =
        "admesh --write-binary-stl='" + out.string() + "' '" + in.string() + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    return mesh.ReadSTL(out.string().c_str(), 0) == 1;
}

class EdgeTable : public ::testing::TestWithParam<MeshCase> {
protected:
    // Two copies of the case's mesh; false when the case is to be skipped.
    bool Fill(CSTLModel& a, CSTLModel& b) {
        return GetParam().fill(m_dir.path(), a) && GetParam().fill(m_dir.path(), b) && a.GetFacetCount() > 0;
    }
    zq::test::TempDataRoot m_dir;
};

std::vector<CFacet*> LookupAnswers(CSTLModel& mesh) {
    std::vector<CFacet*> out;
    for (int s = 0; s < mesh.GetSurfaceCount(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) {
            const CFacet* f = surface[i];
            for (int reverse = 0; reverse < 2; ++reverse) {
                for (int e = 0; e < 3; ++e) {
                    const tagVertexNode* x = f->m_pVertex[e];
                    const tagVertexNode* y = f->m_pVertex[(e + 1) % 3];
                    out.push_back(reverse != 0 ? f->GetAdjacentFacet(y, x) : f->GetAdjacentFacet(x, y));
                }
            }
        }
    }
    return out;
}

void ExpectSameAnswers(CSTLModel& mesh) {
    std::vector<CFacet*> table;
    ASSERT_TRUE(EdgeTableAnswers(mesh, table));
    const std::vector<CFacet*> lookups = LookupAnswers(mesh);
    ASSERT_EQ(table.size(), lookups.size());
    int differ = 0;
    for (size_t i = 0; i < table.size(); ++i) differ += table[i] != lookups[i] ? 1 : 0;
    EXPECT_EQ(differ, 0) << "of " << table.size() << " answers";
    // The codes by place in the corners' lists: the lookups' answers for each edge as it runs.
    std::vector<CFacet*> coded;
    ASSERT_TRUE(EdgeCodeAnswers(mesh, coded));
    ASSERT_EQ(2 * coded.size(), lookups.size());
    differ = 0;
    for (size_t i = 0; i < coded.size(); ++i) differ += coded[i] != lookups[6 * (i / 3) + i % 3] ? 1 : 0;
    EXPECT_EQ(differ, 0) << "of " << coded.size() << " coded answers";
    for (int s = 0; s < mesh.GetSurfaceCount(); ++s) {
        for (const CFacet* f : *mesh.m_Surfaces[s]) {
            EXPECT_EQ(f->m_nMark, 0);
            EXPECT_EQ(f->m_nFlags >> kFacetWorkShift, 0);
        }
    }
}

// Surfaces, facets in order with their corners in order, areas and outlines.
void ExpectSameSurfaces(const CSTLModel& a, const CSTLModel& b) {
    ASSERT_EQ(a.GetSurfaceCount(), b.GetSurfaceCount());
    auto corners = [](const CFacet* f) {
        std::array<double, 9> c{};
        for (int k = 0; k < 3; ++k) {
            c[3 * k] = f->m_pVertex[k]->x, c[3 * k + 1] = f->m_pVertex[k]->y,
                  c[3 * k + 2] = f->m_pVertex[k]->z;
        }
        return c;
    };
    int differ = 0;
    for (int s = 0; s < a.GetSurfaceCount(); ++s) {
        const CFeatureSurface& x = *a.m_Surfaces[s];
        const CFeatureSurface& y = *b.m_Surfaces[s];
        ASSERT_EQ(x.GetSize(), y.GetSize()) << "surface " << s;
        for (int i = 0; i < x.GetSize(); ++i) differ += corners(x[i]) != corners(y[i]) ? 1 : 0;
        EXPECT_EQ(x.m_dArea, y.m_dArea) << "surface " << s;
        ASSERT_EQ(x.m_BoundaryPairs.GetCount(), y.m_BoundaryPairs.GetCount()) << "surface " << s;
        auto* p = x.m_BoundaryPairs.GetHeadPosition();
        for (auto* q = y.m_BoundaryPairs.GetHeadPosition(); q != nullptr; q = q->pNext, p = p->pNext)
            differ +=
                p->data->x != q->data->x || p->data->y != q->data->y || p->data->z != q->data->z ? 1 : 0;
    }
    EXPECT_EQ(differ, 0);
}

TEST_P(EdgeTable, AnswersAsTheLookupsAtBothEndsOfEveryEdge) {
    CSTLModel mesh, unused;
    if (!Fill(mesh, unused)) GTEST_SKIP() << "a program this case needs is not installed";
    ExpectSameAnswers(mesh);
    // Again with the facets regrouped into feature surfaces, in another order.
    mesh.PrepareSurfaces();
    ExpectSameAnswers(mesh);
}

TEST_P(EdgeTable, OrientedShellsAsByTheLookups) {
    CSTLModel fast, plain;
    if (!Fill(fast, plain)) GTEST_SKIP() << "a program this case needs is not installed";
    const int turned = fast.GroupFacets(OrientNeighbour, 50);
    EXPECT_EQ(turned, plain.GroupFacetsByLookups(OrientNeighbour, 50));
    ExpectSameSurfaces(fast, plain);
    // The turned facets' answers still hold.
    ExpectSameAnswers(fast);
    fast.PrepareSurfaces();
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
}

TEST_P(EdgeTable, FeatureSurfacesAsByTheLookups) {
    CSTLModel fast, plain;
    if (!Fill(fast, plain)) GTEST_SKIP() << "a program this case needs is not installed";
    fast.GroupFacets(GroupByNormal, kGroupNormalLimit);
    plain.GroupFacetsByLookups(GroupByNormal, kGroupNormalLimit);
    ExpectSameSurfaces(fast, plain);
    fast.PrepareSurfaces();
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
}

// The mesh's volume and area, whose sweeps fetch facets ahead, are the plain sums over the
// surfaces' facets in order, to the last bit: as read, and after the regroupings put the
// facets (and with them their records and corners) in grown order.
TEST_P(EdgeTable, VolumeAndAreaAreThePlainSumsInSurfaceOrder) {
    CSTLModel mesh, unused;
    if (!Fill(mesh, unused)) GTEST_SKIP() << "a program this case needs is not installed";
    const auto expectPlainSums = [&mesh](const char* stage) {
        double volume = 0.0, area = 0.0;
        for (int s = 0; s < mesh.GetSurfaceCount(); ++s) {
            double surfaceArea = 0.0;
            for (const CFacet* f : *mesh.m_Surfaces[s]) {
                const float height = dot(vec3f(*f->m_pVertex[0]), f->m_Normal);
                volume += static_cast<double>(f->GetArea()) * static_cast<double>(height);
                surfaceArea += f->GetArea();
            }
            area += surfaceArea;
        }
        EXPECT_EQ(mesh.CalcVolume(), std::fabs(volume / 3.0)) << stage;
        EXPECT_EQ(mesh.CalcArea(), area) << stage;
        std::vector<double> surfaceAreas;
        for (int s = 0; s < mesh.GetSurfaceCount(); ++s) surfaceAreas.push_back(mesh.m_Surfaces[s]->m_dArea);
        // The one sweep of both gives the same sums and leaves the same surface areas.
        for (int s = 0; s < mesh.GetSurfaceCount(); ++s) mesh.m_Surfaces[s]->m_dArea = -1.0;
        double both = -1.0;
        EXPECT_EQ(mesh.CalcVolumeAndArea(both), std::fabs(volume / 3.0)) << stage;
        EXPECT_EQ(both, area) << stage;
        EXPECT_EQ(mesh.GetVolume(), std::fabs(volume / 3.0)) << stage;
        EXPECT_EQ(mesh.GetArea(), area) << stage;
        for (int s = 0; s < mesh.GetSurfaceCount(); ++s)
            EXPECT_EQ(mesh.m_Surfaces[s]->m_dArea, surfaceAreas[static_cast<size_t>(s)]) << stage << " surface " << s;
    };
    expectPlainSums("as read");
    mesh.GroupFacets(OrientNeighbour, 50);
    expectPlainSums("oriented");
    mesh.PrepareSurfaces();
    expectPlainSums("prepared");
}

// The orientation regrouping as a plain walk: every facet in surface order seeds a region,
// grown first in, first out over the lookups, each region in a list of its own. Returns the
// facets turned over; the shells are the corners of their facets in order.
int PlainOrientedShells(CSTLModel& mesh, std::vector<std::vector<std::array<double, 9>>>& shells) {
    std::vector<CFacet*> work;
    for (int s = 0; s < mesh.GetSurfaceCount(); ++s) {
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) work.push_back((*mesh.m_Surfaces[s])[i]);
    }
    for (CFacet* f : work) f->m_nMark = 1;
    int turned = 0;
    for (CFacet* seed : work) {
        if (seed->m_nMark == 0) continue;
        seed->m_nMark = 0;
        std::vector<CFacet*> region{seed};
        for (size_t head = 0; head < region.size(); ++head) {
            CFacet* g = region[head];
            for (int e = 1; e <= 3; ++e) {
                CFacet* n = g->GetAdjacentFacet(g->m_pVertex[e - 1], g->m_pVertex[e % 3]);
                if (n == nullptr || n->m_nMark != 1) continue;
                const std::array<const tagVertexNode*, 3> was{n->m_pVertex[0], n->m_pVertex[1],
                                                              n->m_pVertex[2]};
                OrientNeighbour(e, g, n, 50);
                turned += was != std::array<const tagVertexNode*, 3>{n->m_pVertex[0], n->m_pVertex[1],
                                                                     n->m_pVertex[2]};
                n->m_nMark = 0;
                region.push_back(n);
            }
        }
        std::vector<std::array<double, 9>> shell;
        for (const CFacet* f : region) {
            std::array<double, 9> c{};
            for (int k = 0; k < 3; ++k)
                c[3 * k] = f->m_pVertex[k]->x, c[3 * k + 1] = f->m_pVertex[k]->y,
                      c[3 * k + 2] = f->m_pVertex[k]->z;
            shell.push_back(c);
        }
        shells.push_back(shell);
    }
    return turned;
}

// From the mesh as read (one surface, the regrouping's own work list) and from its feature
// surfaces (gathered into one list), the regrouping's shells are the plain walk's.
TEST_P(EdgeTable, OrientedShellsAsByAPlainWalk) {
    for (int prepared = 0; prepared < 2; ++prepared) {
        CSTLModel fast, plain;
        if (!Fill(fast, plain)) GTEST_SKIP() << "a program this case needs is not installed";
        if (prepared != 0) {
            fast.PrepareSurfacesByLookups();
            plain.PrepareSurfacesByLookups();
        }
        std::vector<std::vector<std::array<double, 9>>> shells;
        const int turned = PlainOrientedShells(plain, shells);
        EXPECT_EQ(fast.GroupFacets(OrientNeighbour, 50), turned);
        ASSERT_EQ(fast.GetSurfaceCount(), static_cast<int>(shells.size()));
        int differ = 0;
        for (int s = 0; s < fast.GetSurfaceCount(); ++s) {
            const CFeatureSurface& shell = *fast.m_Surfaces[s];
            ASSERT_EQ(shell.GetSize(), static_cast<int>(shells[s].size())) << "shell " << s;
            for (int i = 0; i < shell.GetSize(); ++i) {
                const CFacet* f = shell[i];
                for (int k = 0; k < 3; ++k) {
                    differ += f->m_pVertex[k]->x != shells[s][i][3 * k] ||
                                      f->m_pVertex[k]->y != shells[s][i][3 * k + 1] ||
                                      f->m_pVertex[k]->z != shells[s][i][3 * k + 2]
                                  ? 1
                                  : 0;
                }
            }
        }
        EXPECT_EQ(differ, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, EdgeTable,
    ::testing::Values(
        MeshCase{"openscad_stl", FromOpenscad}, MeshCase{"admesh_stl", FromAdmesh},
        MeshCase{"cone_fans",
                 [](const fs::path&, CSTLModel& m) { return Made(m, Cone(50, CPoint3D(0, 0, 0))); }},
        MeshCase{"book_of_seven_pages", [](const fs::path&, CSTLModel& m) { return Made(m, Book(7, 3)); }},
        MeshCase{"flipped_sphere_with_fin",
                 [](const fs::path&, CSTLModel& m) { return Made(m, FlippedSphereWithFin()); }},
        MeshCase{"shared_hub", [](const fs::path&, CSTLModel& m) { return Made(m, SharedHub()); }},
        // Hubs longer than a code's places: a fan's facets found in their other corner's list,
        // and a spine between two such hubs, whose answers are kept aside.
        MeshCase{"cone_of_1200_fans",
                 [](const fs::path&, CSTLModel& m) { return Made(m, Cone(1200, CPoint3D(0, 0, 0))); }},
        MeshCase{"book_of_1200_pages", [](const fs::path&, CSTLModel& m) { return Made(m, Book(1200, 1)); }},
        MeshCase{"spine_between_hubs_of_600",
                 [](const fs::path&, CSTLModel& m) { return Made(m, SpineBetweenHubs(600)); }},
        // One shell of more facets than a region's array grows to by doubling, and tables
        // large enough to be mapped from the system.
        MeshCase{"large_sphere_turned_every_97th",
                 [](const fs::path&, CSTLModel& m) {
                     std::vector<STLTriangle> t = zq::test::UvSphere(20, 200, 300);
                     for (size_t i = 0; i < t.size(); i += 97) std::swap(t[i].m_Corner[1], t[i].m_Corner[2]);
                     return Made(m, t);
                 }}),
    zq::test::CaseName());

// A facet listed twice at one corner, a short list and a hub's: the lookups skip both entries
// when that facet asks and stop at the first when another does, and so must the table.
TEST(EdgeTableLists, AFacetListedTwiceAnswersAsTheLookups) {
    for (const int fan : {6, 60}) {
        CSTLModel m;
        zq::test::AddTriangles(m, Cone(fan, CPoint3D(0, 0, 0)));
        CFacet* f = (*m.m_Surfaces[0])[0];
        // The apex is the third corner of the first facet as given; V0 is the lowest.
        for (int k = 0; k < 3; ++k) {
            if (f->m_pVertex[k]->z > 1) f->m_pVertex[k]->AppendFacet(f);
        }
        ExpectSameAnswers(m);
    }
}

// A facet listed at a vertex it does not use, in a short list and in a hub's: the lookups
// answer it there for its own corners, and so must the table, which then cannot take the
// short list's corners after and before that vertex.
TEST(EdgeTableLists, AFacetListedAtAVertexItLacksAnswersAsTheLookups) {
    for (const int fan : {6, 60}) {
        CSTLModel m;
        zq::test::AddTriangles(m, Cone(fan, CPoint3D(0, 0, 0)));
        // The first facet runs rim(0), rim(1), apex; the second facet's list at the centre
        // (a fan as long as the apex's) gets the first facet, which shares its rim corners.
        CFacet* stranger = (*m.m_Surfaces[0])[0];
        const CFacet* base = (*m.m_Surfaces[0])[1];
        tagVertexNode* centre = nullptr;
        for (int k = 0; k < 3; ++k) {
            if (!stranger->HasVertex(base->m_pVertex[k])) centre = base->m_pVertex[k];
        }
        ASSERT_NE(centre, nullptr);
        centre->AppendFacet(stranger);
        ExpectSameAnswers(m);
    }
}

}  // namespace
