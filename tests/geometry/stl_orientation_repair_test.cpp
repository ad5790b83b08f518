/*
 * Builds small solids as triangle lists, loads them into a CSTLModel and checks how a
 * CSTLInspector judges and repairs them. SetModel comes before any repair, vote or edge check, and
 * results are read back from the same mesh, since FixOrientation changes it in place. Orientation
 * is judged mainly by signed volume, which turns negative when a closed shell faces inwards. The
 * remaining tests look at single steps: one facet's vote, the list of open edges, the removal of a
 * duplicate facet from its corners, and the optional answers collected during a repair.
 */
#include "geometry/stl_orientation_repair.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "slicer/section_meshes.h"

namespace {

using namespace zq::test;

// Stops at the first facet with a nonzero mark; a mesh without facets counts as clean.
bool MarksClean(const CSTLModel& mesh) {
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            if ((*mesh.m_Surfaces[s])[i]->m_nMark != 0) return false;
        }
    }
    return true;
}

// Takes the first list by value, so the caller's list stays as it was. The lists are only placed
// end to end; no corners are merged here.
std::vector<STLTriangle> Join(std::vector<STLTriangle> a, const std::vector<STLTriangle>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RepairCase {
    // Becomes the suffix of the generated test's name, so it must be unique within the table and
    // hold only letters, digits and underscores.
    const char* name;
    // A function rather than a ready list, so the triangles are built when the case runs and not
    // while the tests are being registered.
    std::function<std::vector<STLTriangle>()> mesh;
    int shells;
    // Net volume of the whole mesh after the repair; the wall of a void counts as negative.
    double volume;
    bool cavity = false;  // a shell inside another faces inwards: the solid has a void
};

// GoogleTest finds this overload through the argument's type and prints the case's name instead of
// a dump of its bytes.
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

class Repairs : public ::testing::TestWithParam<RepairCase> {};

// Every shell ends facing away from the solid: each shell's own volume is positive, except
// the wall of a void.
TEST_P(Repairs, EveryShellEndsFacingOutwards) {
    const RepairCase& c = GetParam();
    CSTLModel mesh;
    AddTriangles(mesh, c.mesh());
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    // Starts outside the accepted range, so the check for at least 0 also proves that the call
    // wrote a value.
    int progress = -1;
    inspector.FixOrientation(progress);
    EXPECT_GE(progress, 0);
    EXPECT_LT(progress, 100);
    ASSERT_EQ(mesh.m_Surfaces.GetSize(), c.shells);
    // A count rather than a flag, so a void allows exactly one inward shell; two would fail as
    // surely as none.
    int inwards = 0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        inwards += SurfaceVolume(*mesh.m_Surfaces[s]) < 0.0 ? 1 : 0;
    EXPECT_EQ(inwards, c.cavity ? 1 : 0);
    EXPECT_NEAR(MeshVolume(mesh), c.volume, 1e-9);
    EXPECT_TRUE(MarksClean(mesh));
    EXPECT_EQ(inspector.m_Slicer.chains.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, Repairs,
    ::testing::Values(
        RepairCase{"sound_box", [] { return BoxTriangles(CPoint3D(0, 0, 0), 2, 3, 4); }, 1, 24.0},
        RepairCase{"inside_out_box", [] { return Flipped(BoxTriangles(CPoint3D(0, 0, 0), 2, 3, 4)); }, 1,
                   24.0},
        RepairCase{"inside_out_t", [] { return Flipped(CellSolid(TCells())); }, 1, 5.0},
        RepairCase{"inside_out_holed_block", [] { return Flipped(CellSolid(HoledBlockCells())); }, 1, 8.0},
        RepairCase{"one_of_two_boxes_flipped",
                   [] {
                       // Volumes 1 and 2 add up to 3. If the second box stayed flipped the sum
                       // would be 1 - 2 = -1.
                       return Join(BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1),
                                   Flipped(BoxTriangles(CPoint3D(3, 0, 0), 2, 1, 1)));
                   },
                   2, 3.0},
        RepairCase{"flipped_shell_inside_a_box",
                   [] {
                       // A cavity: the inner box faces inwards already, so the whole
                       // solid is sound and its volume is the difference.
                       return Join(BoxTriangles(CPoint3D(0, 0, 0), 4, 4, 4),
                                   Flipped(BoxTriangles(CPoint3D(1, 1, 1), 1, 1, 1)));
                   },
                   2, 63.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshInspector, OnlyTheWrongShellIsTurned) {
    CSTLModel mesh;
    AddTriangles(mesh, Join(BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1),
                            Flipped(BoxTriangles(CPoint3D(3, 0, 0), 1, 1, 1))));
    // Holds node pointers in corner order, so the comparison notices a reversed winding as well as
    // a replaced node. The first box ends at x = 1 and the second starts at 3, so x < 2 picks out
    // the first alone.
    std::vector<std::array<const tagVertexNode*, 3>> before;
    for (int i = 0; i < mesh.m_Surfaces[0]->GetSize(); ++i) {
        const CFacet* f = (*mesh.m_Surfaces[0])[i];
        if (f->m_pVertex[0]->x < 2) before.push_back({f->m_pVertex[0], f->m_pVertex[1], f->m_pVertex[2]});
    }
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    int progress = 0;
    inspector.FixOrientation(progress);
    std::vector<std::array<const tagVertexNode*, 3>> after;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            if (f->m_pVertex[0]->x < 2) after.push_back({f->m_pVertex[0], f->m_pVertex[1], f->m_pVertex[2]});
        }
    }
    // Sorting removes the order of the facets, which may differ once they are spread over several
    // surfaces. The corner order inside each triple is left alone, as that is what is being
    // tested.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST(MeshInspector, AbortBeforeTheCallVotesAndTurnsNothing) {
    CSTLModel mesh;
    AddTriangles(mesh, Flipped(BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1)));
    mesh.m_bAbortAll = 1;
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    int progress = -1;
    inspector.FixOrientation(progress);
    EXPECT_EQ(progress, -1);
    EXPECT_LT(MeshVolume(mesh), 0.0);
}

TEST(MeshInspector, VotesOnSideTopAndTinyFacets) {
    CSTLModel mesh;
    AddTriangles(mesh, BoxTriangles(CPoint3D(0, 0, 0), 2, 2, 2));
    // Its legs are only about 0.0002 long, and it lies at x >= 10 while the box ends at x = 2, so
    // the loops can tell it apart by x.
    STLTriangle tiny = Tri(CPoint3D(10, 10, 10), CPoint3D(10.0002, 10, 10), CPoint3D(10, 10.0002, 10.0002));
    mesh.AddFacet(tiny);
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    // Set by hand because the votes below are asked for directly, without going through
    // FixOrientation.
    inspector.m_Slicer.model = &mesh;
    const CFeatureSurface& facets = *mesh.m_Surfaces[0];
    int sides = 0, tops = 0, tinies = 0;
    for (int i = 0; i < facets.GetSize(); ++i) {
        CFacet* f = facets[i];
        const int vote = inspector.VoteFacet(f);
        if (f->m_pVertex[0]->x >= 10) {
            EXPECT_EQ(vote, kVoteUndecided);
            ++tinies;
        } else if (f->m_Normal.z > 0.99f) {
            EXPECT_EQ(vote, kVoteRight) << "top";
            ++tops;
        } else if (f->m_Normal.z > -0.01f && f->m_Normal.z < 0.01f) {
            EXPECT_EQ(vote, kVoteRight) << "side " << i;
            ++sides;
        }
    }
    double below = -1e20;
    inspector.m_Slicer.SliceAt(&below);
    EXPECT_EQ(tinies, 1);
    EXPECT_EQ(tops, 2);
    EXPECT_EQ(sides, 8);
    // Turned over, the same facets vote wrong.
    for (int i = 0; i < facets.GetSize(); ++i) {
        // Swapping two corners reverses the winding but keeps the same three nodes. Update must
        // follow, because the corners are written directly and the stored normal would otherwise
        // still describe the old winding.
        std::swap(facets[i]->m_pVertex[1], facets[i]->m_pVertex[2]);
        facets[i]->Update();
    }
    for (int i = 0; i < facets.GetSize(); ++i) {
        CFacet* f = facets[i];
        if (f->m_pVertex[0]->x >= 10) continue;
        EXPECT_EQ(inspector.VoteFacet(f), kVoteWrong) << i;
    }
    inspector.m_Slicer.SliceAt(&below);
}

TEST(MeshInspector, EdgeCheckListsOpenEdgesAndTheirFacets) {
    CSTLModel sound;
    AddTriangles(sound, BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1));
    CSTLInspector inspector;
    inspector.SetModel(sound);
    EXPECT_EQ(inspector.InspectEdges(), 1);
    EXPECT_EQ(inspector.m_FacetErrors.GetCount(), 0);
    EXPECT_EQ(inspector.m_EdgeErrors.GetCount(), 0);
    EXPECT_TRUE(MarksClean(sound));

    CSTLModel broken;
    auto triangles = BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1);
    // Any one of the box's 12 facets would do: its three edges each lose one of their two users.
    triangles.erase(triangles.begin() + 6);
    AddTriangles(broken, triangles);
    inspector.SetModel(broken);
    EXPECT_EQ(inspector.InspectEdges(), 0);
    // The gap's three edges are open; each names the one facet along it.
    ASSERT_EQ(inspector.m_EdgeErrors.GetCount(), 3);
    for (const CErrorEdge& e : inspector.m_EdgeErrors) {
        EXPECT_EQ(e.m_nKind, kEdgeOpen);
        // Must be an ASSERT, since the next lines read the head of this list.
        ASSERT_EQ(e.m_Facets.GetCount(), 1);
        EXPECT_TRUE(e.m_Facets.GetHead()->HasVertex(e.m_pA));
        EXPECT_TRUE(e.m_Facets.GetHead()->HasVertex(e.m_pB));
    }
    EXPECT_EQ(inspector.m_FacetErrors.GetCount(), 3);
    for (const CErrorFacet& f : inspector.m_FacetErrors) {
        EXPECT_EQ(f.m_nCount[0] + f.m_nCount[1] + f.m_nCount[2], 2);
    }
}

TEST(MeshInspector, DuplicateFacetIsDetachedFromItsCorners) {
    CSTLModel mesh;
    AddTriangles(mesh, BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1));
    CFacet* f = (*mesh.m_Surfaces[0])[0];
    // Same three nodes with the opposite winding, so a duplicate is recognised by its corners
    // whatever their order.
    auto* twin = new CFacet(f->m_pVertex[0], f->m_pVertex[2], f->m_pVertex[1]);
    for (tagVertexNode* v : twin->m_pVertex) v->AppendFacet(twin);
    mesh.m_Surfaces[0]->Add(twin);
    // Read after the twin was entered at its corners, so the count includes it and must drop by
    // exactly one.
    const int before = twin->m_pVertex[0]->m_nFacets;
    EXPECT_EQ(DetachDuplicateFacet(twin), 1);
    EXPECT_EQ(twin->m_pVertex[0]->m_nFacets, before - 1);
    for (tagVertexNode* v : twin->m_pVertex) {
        for (int i = 0; i < v->m_nFacets; ++i) EXPECT_NE(v->m_ppFacets[i], twin);
    }
    EXPECT_EQ(DetachDuplicateFacet((*mesh.m_Surfaces[0])[5]), 0);
}

}  // namespace

// The regrouping's answers are kept only while the corners stand as they were asked about:
// the vote turning an inside-out box over drops them.
TEST(MeshInspector, KeepsTheRegroupingsAnswersUnlessTheVoteTurnsAShell) {
    for (bool inside_out : {false, true}) {
        CSTLModel mesh;
        const auto box = BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1);
        AddTriangles(mesh, inside_out ? Flipped(box) : box);
        CSTLInspector inspector;
        inspector.SetModel(mesh);
        int progress = 0;
        FacetAnswers answers;
        inspector.FixOrientation(progress, &answers);
        // Three answers per facet: the 12 facets of the sound box give 36, while the inside-out
        // one must leave none.
        EXPECT_EQ(answers.size(), inside_out ? 0u : 3u * mesh.GetFacetCount()) << "inside out " << inside_out;
        EXPECT_GT(MeshVolume(mesh), 0.0);
    }
}
