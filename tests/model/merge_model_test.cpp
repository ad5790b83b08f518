// The model group: three boxes (and nested groups) transformed, measured, named, saved,
// cloned and given one support preview as the sum of their members.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/case_name.h"
#include "geometry/support_meshes.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "slicer/section_meshes.h"
#include "support/temp_data_root.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

// A box model with a translation in its model matrix, measured as the scene does.
TModel* BoxModel(double sx, double sy, double sz, float tx = 0, float ty = 0, float tz = 0) {
    // Returned as a raw pointer: the tests pass it to AddModel and never delete it themselves.
    auto* m = new TModel;
    AddBox(*m->m_pMesh, CPoint3D(0, 0, 0), sx, sy, sz);
    // These measures are stored values, not computed on demand, so they have to be filled before a
    // group sums them.
    m->m_dVolume = m->m_pMesh->CalcVolume();
    m->m_dArea = m->m_pMesh->CalcArea();
    m->RefreshBounds();
    // Elements 12, 13 and 14 hold the translation. The mesh keeps its corner at the origin, so a
    // box that ignores the matrix differs visibly from one that applies it.
    m->m_viewData->m_matrix[12] = tx;
    m->m_viewData->m_matrix[13] = ty;
    m->m_viewData->m_matrix[14] = tz;
    return m;
}

// Boxes 1 x 1 x 1 at x = 0, 2 x 1 x 1 at x = 10, 1 x 1 x 3 at y = 20.
std::unique_ptr<MergeModel> ThreeBoxes() {
    auto g = std::make_unique<MergeModel>();
    g->AddModel(BoxModel(1, 1, 1));
    g->AddModel(BoxModel(2, 1, 1, 10));
    g->AddModel(BoxModel(1, 1, 3, 0, 20));
    // Brings the group's own totals up to date once all members are in; the tests read them
    // straight from the fields.
    g->RecalcBounds();
    return g;
}

// Compares corner by corner; the tolerance is a parameter because a box read back from a file is
// coarser than one held in memory.
void ExpectBox(const CBoundBox3D& b, CPoint3D lo, CPoint3D hi, double tolerance = 1e-6) {
    EXPECT_NEAR(b.m_ptMin.x, lo.x, tolerance);
    EXPECT_NEAR(b.m_ptMin.y, lo.y, tolerance);
    EXPECT_NEAR(b.m_ptMin.z, lo.z, tolerance);
    EXPECT_NEAR(b.m_ptMax.x, hi.x, tolerance);
    EXPECT_NEAR(b.m_ptMax.y, hi.y, tolerance);
    EXPECT_NEAR(b.m_ptMax.z, hi.z, tolerance);
}

TEST(ModelGroup, MeasuresAreTheSumOfItsMembers) {
    auto g = ThreeBoxes();
    EXPECT_TRUE(g->m_bGroup);
    EXPECT_NEAR(g->m_dVolume, 1 + 2 + 3, 1e-9);
    // The areas are 6 for the cube, 2 * (2 + 2 + 1) = 10 for the second box and 2 * (1 + 3 + 3) =
    // 14 for the third. Below, 12 facets and 8 vertices for each box make 36 and 24.
    EXPECT_NEAR(g->m_dArea, 6 + 10 + 14, 1e-6);
    EXPECT_EQ(g->m_nFacetNum, 36);
    EXPECT_EQ(g->m_nVertexNum, 24);
    g->BackupMeasures();
    EXPECT_EQ(g->m_dSavedVolume, g->m_dVolume);
    // Scaled 2x by the group: areas 4x.
    const double scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The matrix is passed for this one computation, and null means no further transform: 30 as it
    // stands, 120 when doubled in length.
    EXPECT_NEAR(g->ComputeArea(scale), 4 * 30, 1e-3);
    EXPECT_NEAR(g->ComputeArea(nullptr), 30, 1e-4);
}

TEST(ModelGroup, BoxesComposeTheGroupAndMemberMatrices) {
    auto g = ThreeBoxes();
    // This box joins the members' own boxes without their translations, so it reaches only the
    // largest size on each axis: 2, 1 and 3.
    ExpectBox(g->GetBoundBox(), CPoint3D(0, 0, 0), CPoint3D(2, 1, 3));
    // With the translations applied, the second box ends at x = 10 + 2 and the third at y = 20 +
    // 1.
    ExpectBox(g->GetTransformedBoundBox(nullptr), CPoint3D(0, 0, 0), CPoint3D(12, 21, 3));
    g->m_viewData->m_matrix[14] = 5;  // the group lifted by 5
    ExpectBox(g->GetTransformedBoundBox(nullptr), CPoint3D(0, 0, 5), CPoint3D(12, 21, 8));
    // A matrix passed in takes the place of the group's own instead of adding to it: the lift by 5
    // is gone and z runs from 0 to 3 again.
    const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    ExpectBox(g->GetTransformedBoundBox(shift), CPoint3D(-1, 0, 0), CPoint3D(11, 21, 3));
}

TEST(ModelGroup, NestedGroupsComposeEveryLevel) {
    auto outer = std::make_unique<MergeModel>();
    auto* inner = new MergeModel;
    inner->AddModel(BoxModel(1, 1, 1, 1));  // member at x + 1
    inner->m_viewData->m_matrix[13] = 2;    // inner group at y + 2
    outer->AddModel(inner);
    outer->AddModel(BoxModel(1, 1, 1));
    outer->m_viewData->m_matrix[14] = 3;  // outer group at z + 3
    // The inner member lands at x 1 to 2, y 2 to 3 and z 3 to 4, one shift from each level; the
    // plain box at x and y 0 to 1 supplies the low corner.
    ExpectBox(outer->GetTransformedBoundBox(nullptr), CPoint3D(0, 0, 3), CPoint3D(2, 3, 4));
    // Clone hands over a new object that the caller owns. It is a single mesh model and not a
    // group, with the nested levels flattened into 12 + 12 facets.
    std::unique_ptr<Model> flat(outer->Clone());
    auto* t = dynamic_cast<TModel*>(flat.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pMesh->GetFacetCount(), 24);
    // In the outer group's frame: its own lift is not applied.
    ExpectBox(t->m_boundBox, CPoint3D(0, 0, 0), CPoint3D(2, 3, 1));
}

TEST(ModelGroup, ApplyTransformBakesMemberAndGroupIntoTheMeshes) {
    auto g = ThreeBoxes();
    g->m_viewData->m_matrix[13] = 5;
    g->ApplyTransform(nullptr);
    auto* second = static_cast<TModel*>(g->m_members[1]);
    // The mesh coordinates themselves have moved: x by the member's 10, y by the group's 5. Baking
    // both is what lets the member meshes be used without their matrices.
    ExpectBox(second->m_pMesh->m_VertexTree.m_Box, CPoint3D(10, 5, 0), CPoint3D(12, 6, 1));
    EXPECT_NEAR(g->m_dVolume, 6, 1e-6);
    EXPECT_EQ(g->m_nFacetNum, 36);
}

TEST(ModelGroup, SavesTheMembersAsOneNativeFile) {
    TempDataRoot root;
    auto g = ThreeBoxes();
    g->ApplyTransform(nullptr);
    // SaveToFile takes the path by reference and changes its extension to that of the native
    // format, so the variable names the written file afterwards.
    std::wstring path = (root.path() / "group.stl").wstring();
    ASSERT_TRUE(g->SaveToFile(path));
    EXPECT_EQ(path.substr(path.size() - 4), L".zq3");
    CSTLModel back;
    const std::string utf8 = (root.path() / "group.zq3").string();
    // A positive result means the file was read; the assertion stops the test before an empty mesh
    // is measured.
    ASSERT_GT(back.ReadCSM(utf8.c_str(), 0), 0);
    EXPECT_EQ(back.GetFacetCount(), 36);
    // Coordinates are stored in 16 bits over the model's extent.
    EXPECT_NEAR(back.CalcVolume(), 6, 6e-3);
    // One step of the 16-bit grid is 21 / 65535, about 0.00032, over the longest side; the box may
    // be off by two of them.
    ExpectBox(back.m_VertexTree.m_Box, CPoint3D(0, 0, 0), CPoint3D(12, 21, 3), 21.0 / 65535 * 2);
    EXPECT_NE(std::string(back.m_szHeader).find("CSM5.0 TColor"), std::string::npos);
}

TEST(ModelGroup, CloneIsAnIndependentMeshModel) {
    auto g = ThreeBoxes();
    g->m_strFileName = L"three(Merged File).zq3";
    std::unique_ptr<Model> clone(g->Clone());
    auto* t = dynamic_cast<TModel*>(clone.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_strFileName, g->m_strFileName);
    EXPECT_EQ(t->m_pMesh->GetFacetCount(), 36);
    EXPECT_NEAR(t->m_dVolume, 6, 1e-6);
    // Nothing here called BackupMeasures on the group, yet the clone has its saved volume filled
    // in.
    EXPECT_NEAR(t->m_dSavedVolume, 6, 1e-6);
    ExpectBox(t->m_boundBox, CPoint3D(0, 0, 0), CPoint3D(12, 21, 3));
    // Changing the clone leaves the members alone, and the clone outlives the group.
    t->m_pMesh->Translate(100, 0, 0);
    ExpectBox(g->GetTransformedBoundBox(nullptr), CPoint3D(0, 0, 0), CPoint3D(12, 21, 3));
    // The group goes first, on purpose: a clone that shared a member's mesh would be left with a
    // dangling pointer.
    g.reset();
    EXPECT_EQ(t->m_pMesh->GetFacetCount(), 36);
}

TEST(ModelGroup, AMirroredMemberIsFlippedOnceInTheClone) {
    auto g = std::make_unique<MergeModel>();
    TModel* mirrored = BoxModel(1, 1, 1);
    // A negative x scale turns the box inside out. The mirror flag is a separate field and is set
    // by hand to agree with the matrix.
    mirrored->m_viewData->m_matrix[0] = -1;
    mirrored->m_viewData->m_mirrored = 1;
    g->AddModel(mirrored);
    g->AddModel(BoxModel(1, 1, 1, 5));
    std::unique_ptr<Model> clone(g->Clone());
    CSTLModel& mesh = *static_cast<TModel*>(clone.get())->m_pMesh;
    // Mirroring reverses the winding, so without a flip, or with two, the first box would count as
    // -1 and the sum would be 0. Only one flip gives 1 + 1 = 2.
    EXPECT_NEAR(SignedVolume(mesh), 2, 1e-9);
    EXPECT_TRUE(OpenEdges(mesh).empty());
    // Gathered into the group's render data, the mirrored member's parts are mirrored.
    for (Model* m : g->m_members) m->CreateViewData();
    // PrepareViewData collects the render parts the members already have, so CreateViewData has to
    // run on them first. The two boxes give one part each, in member order and with the member's
    // matrix.
    g->PrepareViewData();
    ASSERT_EQ(g->m_viewData->GetDataModelSize(), 2);
    EXPECT_EQ(g->m_viewData->m_dataModels[0]->m_mirrorState, 1);
    EXPECT_EQ(g->m_viewData->m_dataModels[1]->m_mirrorState, 0);
    EXPECT_EQ(g->m_viewData->m_dataModels[1]->m_matrix[12], 5);
    g->ClearMirrorFlag();
    EXPECT_EQ(g->m_viewData->m_dataModels[0]->m_mirrorState, 0);
}

TEST(ModelGroup, AnEmptyGroupIsEmpty) {
    MergeModel g;
    g.m_strFileName = L"none.zq3";
    // The empty box has kEmptyBoxValue at its low corner and the negated value at its high one. A
    // group without members returns that and not a box at the origin, which would look like a real
    // extent.
    ExpectBox(g.GetBoundBox(), CPoint3D(kEmptyBoxValue, kEmptyBoxValue, kEmptyBoxValue),
              CPoint3D(-kEmptyBoxValue, -kEmptyBoxValue, -kEmptyBoxValue));
    ExpectBox(g.GetTransformedBoundBox(nullptr), CPoint3D(kEmptyBoxValue, kEmptyBoxValue, kEmptyBoxValue),
              CPoint3D(-kEmptyBoxValue, -kEmptyBoxValue, -kEmptyBoxValue));
    EXPECT_EQ(g.ComputeArea(nullptr), 0);
    // There is no first member to take a name from, so the existing name stays.
    g.BuildName();
    EXPECT_EQ(g.m_strFileName, L"none.zq3");
    g.RecalcBounds();
    EXPECT_EQ(g.m_nFacetNum, 0);
    EXPECT_EQ(g.m_nVertexNum, 0);
    // Even an empty group yields a clone, a mesh model with no facets, so the result can be used
    // without a null check here.
    std::unique_ptr<Model> clone(g.Clone());
    EXPECT_EQ(clone->m_strFileName, L"none.zq3");
    EXPECT_EQ(static_cast<TModel*>(clone.get())->m_pMesh->GetFacetCount(), 0);
    // A group is put together from members and refuses to be loaded from a file by either route.
    EXPECT_FALSE(g.OpenFile(L"/x.stl"));
    EXPECT_FALSE(g.ReadFromHostFile(L"/x.stl"));
}

struct NameCase {
    const char* name;
    const wchar_t* first;
    const wchar_t* group;
};

class GroupName : public ::testing::TestWithParam<NameCase> {};

// The folder, the extension and a trailing bracket such as (2) are dropped from the first member's
// name before the suffix is added. The second member has no name set and plays no part. The same
// text goes into the file name, the display path and the short name.
TEST_P(GroupName, ComesFromTheFirstMember) {
    MergeModel g;
    TModel* first = BoxModel(1, 1, 1);
    first->m_strFileName = GetParam().first;
    g.AddModel(first);
    g.AddModel(BoxModel(1, 1, 1));
    g.BuildName();
    EXPECT_EQ(g.m_strFileName, GetParam().group);
    EXPECT_EQ(g.m_strDisplayPath, GetParam().group);
    EXPECT_EQ(g.m_strShortName, GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(Names, GroupName,
                         ::testing::Values(NameCase{"Bracket", L"part(2).stl", L"part(Merged File).zq3"},
                                           NameCase{"Folder", L"/models/cube.stl", L"cube(Merged File).zq3"},
                                           // 23 + 17 = 40 characters: kept.
                                           NameCase{"Forty", L"/m/abcdefghijklmnopqrstuvw.stl",
                                                    L"abcdefghijklmnopqrstuvw(Merged File).zq3"},
                                           // 41: the first 18, "....", the last 18.
                                           NameCase{"FortyOne", L"abcdefghijklmnopqrstuvwx.obj",
                                                    L"abcdefghijklmnopqr....x(Merged File).zq3"}),
                         CaseName());

TEST(ModelGroup, SupportItemsOfMembersGetDistinctIds) {
    // First member: the T (3 surfaces) and a keel (1 edge); second: the mushroom (2
    // surfaces, no edge). The second member's ids start at 4.
    auto g = std::make_unique<MergeModel>();
    auto* a = new TModel;
    AddTriangles(*a->m_pMesh, CellSolid(TCells(), 2.0));
    // Moved 20 along x and 5 up, so that the keel stays clear of the T and keeps its own lowest
    // edge.
    AddTriangles(*a->m_pMesh, Translated(Keel(3, 3), 20, 0, 5));
    auto* b = new TModel;
    AddTriangles(*b->m_pMesh, Mushroom(1, 4, 3, 1, 16));
    g->AddModel(a);
    g->AddModel(b);
    for (Model* m : g->m_members) m->CreateViewData();
    g->PrepareViewData();
    // The calls follow the order of the work: old supports out, overhangs marked, small surfaces
    // filtered, edges found, then items built for both kinds. The support view data comes last
    // because it is made from those items.
    g->DeleteSupports();
    g->MarkOverhangFacets(45);
    g->FilterSupportSurfaces(0);
    g->FindSupportEdges(45, 1);
    g->BuildSurfaceSupports(-1);
    g->BuildEdgeSupports(-1);
    g->m_viewData->RemoveFlagged();
    g->BuildSupportViewData();
    std::vector<int> surfaces, edges;
    for (const auto& e : g->m_surfaceSupports) surfaces.push_back(e.first);
    for (const auto& e : g->m_edgeSupports) edges.push_back(e.first);
    // Surfaces and edges of one member draw on the same run of ids: 0, 1, 2 for the T, 3 for the
    // keel's edge, then 4 and 5 for the mushroom. Without the offset, the second member's items
    // would collide with the first's in the group's lists.
    EXPECT_EQ(surfaces, (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(edges, (std::vector<int>{3}));
    EXPECT_EQ(g->m_surfaceSupports.at(4)->id, 4);
    // The members let go of their items and support parts; the group lists them.
    EXPECT_TRUE(a->m_surfaceSupports.empty());
    EXPECT_TRUE(b->m_edgeSupports.empty());
    EXPECT_FALSE(a->m_viewData->HasFlagged());
    // Two mesh parts, one for each member, and two support parts for each of the six items.
    EXPECT_EQ(g->m_viewData->GetDataModelSize(), 2 + 2 * 6);
    // Rows are numbered by position in each list, so the group's lists read 1..n and its
    // rows can be chosen and enabled like a model's.
    EXPECT_EQ(g->FindSupportId(g->m_surfaceSupports.at(5)->regionView), 5);
    // The number is a position in its own list: the edge with id 3 is the only edge and reads 1,
    // while surface id 5 is the fifth in 0, 1, 2, 4, 5.
    EXPECT_EQ(g->FindSupportId(g->m_edgeSupports.at(3)->meshView), 1);
    std::vector<std::wstring> rows;
    g->GetSupportList(rows, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 2), L"1,");
    // Rows passed in count from 0, although the shown numbers start at 1. The last argument
    // chooses the list, true for surfaces, so row 3 below is the surface with id 4.
    g->EnableSupport(0, false, false);
    EXPECT_EQ(g->m_edgeSupports.at(3)->edge->m_nFlags & kFeatureEdgeEnabled, 0);
    g->EnableSupport(3, false, true);
    EXPECT_EQ(g->m_surfaceSupports.at(4)->surface->m_nState & kSurfaceEnabled, 0);
    g->ChooseSupport(4, true);
    EXPECT_EQ(g->m_surfaceSupports.at(5)->regionView->m_highlighted, 1);
}

TEST(ModelGroup, ANestedGroupHandsItsSupportsToTheOuterGroup) {
    auto outer = std::make_unique<MergeModel>();
    auto* inner = new MergeModel;
    auto* t = new TModel;
    AddTriangles(*t->m_pMesh, CellSolid(TCells(), 2.0));
    inner->AddModel(t);
    outer->AddModel(inner);
    auto* box = new TModel;
    AddBox(*box->m_pMesh, CPoint3D(0, 0, 0), 2, 2, 2);
    outer->AddModel(box);
    // All steps are called on the outer group alone and have to reach the solid two levels down.
    outer->MarkOverhangFacets(45);
    outer->FilterSupportSurfaces(0);
    outer->FindSupportEdges(45, 1);
    outer->BuildSurfaceSupports(-1);
    outer->BuildEdgeSupports(-1);
    outer->BuildSupportViewData();
    std::vector<int> surfaces;
    for (const auto& e : outer->m_surfaceSupports) surfaces.push_back(e.first);
    // The T takes 0 to 2 and has no edge, so the box's underside follows with 3.
    EXPECT_EQ(surfaces, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(inner->m_surfaceSupports.empty());
    // Two support parts for each of four surfaces. No mesh parts are counted, since no render data
    // was prepared for the members in this test.
    EXPECT_EQ(outer->m_viewData->GetDataModelSize(), 8);
}

}  // namespace
