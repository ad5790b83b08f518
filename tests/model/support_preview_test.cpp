// The support preview of a mesh model: items and render parts built from the mesh's
// support pass, choosing, enabling and showing them, and the page's lists and sorting.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "geometry/case_name.h"
#include "geometry/support_meshes.h"
#include "model/t_model.h"
#include "slicer/section_meshes.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

// The scene manager's usual sequence with the page's values.
void Preview(Model& m, float angle = 45, float area = 0, float length = 1) {
    // Supports of an earlier run are dropped first, so the sequence can be repeated on one model.
    // The render parts come last, because they show the surfaces, edges and support meshes that
    // the steps before them produce.
    m.DeleteSupports();
    m.MarkOverhangFacets(angle);
    m.FilterSupportSurfaces(area);
    m.FindSupportEdges(angle, length);
    m.BuildSurfaceSupports(-1);
    m.BuildEdgeSupports(-1);
    m.BuildSupportViewData();
}

// A T (three overhang surfaces of area 4) and three keels (one crease each).
void FillTAndKeels(TModel& m) {
    // With cells of size 2 each overhang is one 2 x 2 square of two facets, which gives the area
    // of 4.
    AddTriangles(*m.m_pMesh, CellSolid(TCells(), 2.0));
    // The keels stand at x = 20, 35 and 50, clear of the T and of each other, and are lifted to z
    // = 5. That height is the lowest z the edge items report.
    for (int k = 0; k < 3; ++k) AddTriangles(*m.m_pMesh, Translated(Keel(3, 3), 20 + 15 * k, 0, 5));
}

// Mushroom (foot key 0, area ~3.06; ring key 1, area ~24.5) and a 2 x 2 box (key 2,
// area 4) at x = 20.
void FillMushroomAndBox(TModel& m) {
    // The round parts are 16-sided, so a radius r encloses 8 * sin(22.5 deg) * r * r, about 3.0615
    // * r * r. Radius 1 gives the foot its 3.06, and the ring between radius 1 and 3 gets 8 times
    // that, 24.49.
    AddTriangles(*m.m_pMesh, Mushroom(1, 4, 3, 1, 16));
    AddBox(*m.m_pMesh, CPoint3D(20, 0, 0), 2, 2, 2);
}

// The keys are taken in the map's own order, so a comparison with a vector checks the order as
// well as the content.
std::vector<int> Keys(const SupportItemMap& map) {
    std::vector<int> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// The page number is the text before a row's first comma. The tests use it to identify rows
// without comparing areas and heights.
std::vector<int> PageNumbers(const std::vector<std::wstring>& rows) {
    std::vector<int> out;
    for (const std::wstring& row : rows) out.push_back(std::stoi(row.substr(0, row.find(L','))));
    return out;
}

TEST(SupportPreview, AMeshWithoutOverhangsGetsNoItems) {
    TModel m;
    // The single triangle runs anticlockwise seen from above, so it faces up and needs no support.
    // The one part counted below is the mesh's own, made by CreateViewData.
    Add(*m.m_pMesh, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));
    m.CreateViewData();
    Preview(m);
    EXPECT_TRUE(m.m_surfaceSupports.empty());
    EXPECT_TRUE(m.m_edgeSupports.empty());
    EXPECT_EQ(m.m_viewData->GetDataModelSize(), 1);
    EXPECT_FALSE(m.m_viewData->HasFlagged());
}

TEST(SupportPreview, EdgeItemsFollowTheSurfaceItems) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    // Both lists share one run of keys: surfaces take 0 to 2 and edges go on from 3. The page
    // still numbers the rows of each list from 1.
    EXPECT_EQ(Keys(m.m_surfaceSupports), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Keys(m.m_edgeSupports), (std::vector<int>{3, 4, 5}));
    std::vector<std::wstring> rows;
    m.GetSupportList(rows, false);
    EXPECT_EQ(PageNumbers(rows), (std::vector<int>{1, 2, 3}));
    // Two parts per item: the support mesh and the region (or edge line).
    EXPECT_EQ(m.m_viewData->GetDataModelSize(), 12);
    const std::set<std::uint32_t> colours = {0xFF017AFF, 0xFF0D6BD3, 0xFF0450A4, 0xFF053391, 0xFF041A6B};
    for (const auto& [key, item] : m.m_surfaceSupports) {
        EXPECT_EQ(item->id, key);
        ASSERT_NE(item->meshView, nullptr);
        ASSERT_NE(item->regionView, nullptr);
        EXPECT_EQ(item->meshView->m_kind, kPartSurfaceSupport);
        EXPECT_EQ(item->regionView->m_kind, kPartOverhangRegion);
        // After the preview is built, a surface item shows its region and hides its support mesh
        // until a display call asks for the mesh.
        EXPECT_EQ(item->meshView->m_visible, 0);
        EXPECT_EQ(item->regionView->m_visible, 1);
        EXPECT_EQ(item->meshView->m_tinted, 1);
        // Which of the five shades an item gets is left open. The test only requires that it is
        // one of them.
        EXPECT_EQ(colours.count(item->meshView->m_partColour), 1u);
        EXPECT_NE(item->supportMesh, nullptr);
        EXPECT_FLOAT_EQ(item->area, 4);
        EXPECT_EQ(item->shown, 1);
        EXPECT_EQ(item->showMesh, 0);
        // Two facets, each its own three corners, 0.1 below the surface.
        EXPECT_EQ(item->regionView->m_vertices.size(), 18u);
        EXPECT_FLOAT_EQ(item->regionView->m_vertices[2], item->lowestZ - 0.1f);
        EXPECT_EQ(item->regionView->m_indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
        // Each triple is reversed, (0, 1, 2) to (2, 1, 0). Mirroring turns the winding of a
        // triangle round, and the reversed order turns it back.
        EXPECT_EQ(item->regionView->m_mirroredIndices, (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3}));
    }
    for (const auto& [key, item] : m.m_edgeSupports) {
        EXPECT_EQ(item->meshView->m_kind, kPartEdgeSupport);
        EXPECT_EQ(item->regionView->m_kind, kPartOverhangEdge);
        // Edge lines start hidden, unlike the surface regions, because the preview opens on the
        // surface list.
        EXPECT_EQ(item->regionView->m_visible, 0);
        EXPECT_FLOAT_EQ(item->length, 3);
        EXPECT_FLOAT_EQ(item->lowestZ, 5);
        // A chain of four vertices: three segments, six line ends just under the edge.
        EXPECT_EQ(item->regionView->m_lineVertices.size(), 18u);
        EXPECT_EQ(item->regionView->m_lineIndices.size(), 6u);
        EXPECT_FLOAT_EQ(item->regionView->m_lineVertices[2], 5 - 0.02f);
    }
}

TEST(SupportPreview, FindSupportIdGivesThePageRow) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    // Either part of an item leads to its row, counted from 1 within its own list: key 5 on the
    // edge list, which starts at key 3, is row 3. The result 0 is free to mean that the part
    // belongs to no item.
    EXPECT_EQ(m.FindSupportId(m.m_edgeSupports.at(5)->regionView), 3);
    EXPECT_EQ(m.FindSupportId(m.m_edgeSupports.at(3)->meshView), 1);
    EXPECT_EQ(m.FindSupportId(m.m_surfaceSupports.at(1)->meshView), 2);
    DataModel unrelated;
    EXPECT_EQ(m.FindSupportId(&unrelated), 0);
    EXPECT_EQ(m.FindSupportId(nullptr), 0);
}

TEST(SupportPreview, ChoosingHighlightsOneItem) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    m.ChooseSupport(1, true);
    for (const auto& [key, item] : m.m_surfaceSupports) {
        EXPECT_EQ(item->regionView->m_highlighted, key == 1 ? 1 : 0);
        EXPECT_EQ(item->regionView->m_visible, 1);
    }
    // A row of -1 chooses nothing and only clears the earlier highlight.
    m.ChooseSupport(-1, true);
    for (const auto& [key, item] : m.m_surfaceSupports) EXPECT_EQ(item->regionView->m_highlighted, 0);
    // On the edge list the row counts from the first edge item.
    m.ChooseSupport(0, false);
    EXPECT_EQ(m.m_edgeSupports.at(3)->regionView->m_highlighted, 1);
    // The edge line was hidden after the preview, so choosing an edge must also make it visible.
    EXPECT_EQ(m.m_edgeSupports.at(3)->regionView->m_visible, 1);
}

TEST(SupportPreview, DeleteSupportsEmptiesTheListsAndTheMeshPass) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    m.DeleteSupports();
    EXPECT_TRUE(m.m_surfaceSupports.empty());
    EXPECT_TRUE(m.m_edgeSupports.empty());
    // The mesh keeps its own surfaces, edges and support models. They must go together with the
    // items, or the next pass would start on top of old results.
    EXPECT_EQ(m.m_pMesh->m_OverhangSurfaces.GetSize(), 0);
    EXPECT_EQ(m.m_pMesh->m_FeatureEdges.GetSize(), 0);
    EXPECT_EQ(m.m_pMesh->m_SupportModels.GetCount(), 0);
}

// One display call under test. The name becomes the test's suffix and also tells the test body
// which case shows nothing at all.
struct DisplayCase {
    const char* name;
    std::function<void(Model&)> show;
};

class DisabledItem : public ::testing::TestWithParam<DisplayCase> {};

// Whatever the display asks for, a disabled item shows its region, never its mesh.
TEST_P(DisabledItem, NeverShowsItsSupportMesh) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    // The last argument picks the list and the first is the row within it, from 0. Row 0 of the
    // surfaces is key 0, and row 1 of the edges is key 3 + 1 = 4.
    m.EnableSupport(0, false, true);
    m.EnableSupport(1, false, false);
    SupportItem& surface = *m.m_surfaceSupports.at(0);
    SupportItem& edge = *m.m_edgeSupports.at(4);
    // The enabled bit lives on the mesh's surface or edge, not on the item. The item's two parts
    // only mirror it through their colour.
    EXPECT_EQ(surface.surface->m_nState & kSurfaceEnabled, 0);
    EXPECT_EQ(edge.edge->m_nFlags & kFeatureEdgeEnabled, 0);
    EXPECT_EQ(surface.meshView->m_useKindColour, 0);
    EXPECT_EQ(surface.regionView->m_useKindColour, 0);
    // The mode is set by hand because some of the display calls, such as ApplySupportDisplay, are
    // given none and have to work from the model's state.
    m.m_bIsRenderSTL = 1;
    m.m_bIsSurface = 1;
    GetParam().show(m);
    EXPECT_EQ(surface.meshView->m_visible, 0);
    EXPECT_EQ(edge.meshView->m_visible, 0);
    // An enabled item in the same list does show its mesh.
    if (std::string(GetParam().name) != "HideAll") {
        // Without this check a display that showed no mesh at all would pass the test.
        EXPECT_EQ(m.m_surfaceSupports.at(1)->meshView->m_visible, 1) << GetParam().name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, DisabledItem,
    ::testing::Values(DisplayCase{"Render", [](Model& m) { m.RenderSupports(true, true, true); }},
                      DisplayCase{"Switch", [](Model& m) { m.SwitchSupportList(true, true); }},
                      DisplayCase{"RenderAll", [](Model& m) { m.RenderAllSupports(true, true, true); }},
                      DisplayCase{"Show", [](Model& m) { m.ShowSupports(true); }},
                      DisplayCase{"Apply", [](Model& m) { m.ApplySupportDisplay(); }},
                      DisplayCase{"Choose",
                                  [](Model& m) {
                                      // The meshes are switched on first, so that choosing happens
                                      // in mesh mode. The chosen row 2 is neither of the disabled
                                      // ones.
                                      m.RenderSupports(true, true, true);
                                      m.ChooseSupport(2, true);
                                  }},
                      DisplayCase{"HideAll", [](Model& m) { m.HideAllSupports(); }}),
    CaseName());

TEST(SupportPreview, RenderSupportsHidesTheOtherListAndRemembersTheMode) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    // The second argument false selects the edge list, so the edges show their meshes and both
    // parts of every surface item are hidden.
    m.RenderSupports(true, false, true);
    for (const auto& [key, item] : m.m_edgeSupports) {
        EXPECT_EQ(item->meshView->m_visible, 1);
        EXPECT_EQ(item->regionView->m_visible, 0);
        EXPECT_EQ(item->showMesh, 1);
    }
    for (const auto& [key, item] : m.m_surfaceSupports) {
        EXPECT_EQ(item->meshView->m_visible, 0);
        EXPECT_EQ(item->regionView->m_visible, 0);
        EXPECT_EQ(item->showMesh, 0);
    }
    m.SetSupportVisible(0, false, false);
    EXPECT_EQ(m.m_edgeSupports.at(3)->shown, 0);
    EXPECT_EQ(m.m_edgeSupports.at(3)->meshView->m_visible, 0);
    // Rendering the list again must respect the shown state of each item: edge 3 was hidden one by
    // one and stays hidden, while edge 4 comes back.
    m.RenderSupports(true, false, true);
    EXPECT_EQ(m.m_edgeSupports.at(3)->meshView->m_visible, 0);
    EXPECT_EQ(m.m_edgeSupports.at(4)->meshView->m_visible, 1);
}

TEST(SupportPreview, FilteringByAreaGreysTheDisabledItems) {
    TModel m;
    FillMushroomAndBox(m);
    Preview(m);
    // All three areas, 3.06, 24.5 and 4, lie below 30, so area alone would disable every item.
    // What the support stands on makes the difference.
    m.FilterSupportsByArea(30);
    // The ring (24.5) runs into the stem below it: disabled; the foot and the box bottom
    // stand on the plate: kept although small.
    EXPECT_EQ(m.m_surfaceSupports.at(0)->meshView->m_useKindColour, 1);
    EXPECT_EQ(m.m_surfaceSupports.at(1)->meshView->m_useKindColour, 0);
    EXPECT_EQ(m.m_surfaceSupports.at(1)->regionView->m_useKindColour, 0);
    EXPECT_EQ(m.m_surfaceSupports.at(2)->regionView->m_useKindColour, 1);
}

// The filter enables what it keeps, but not a support the user switched off; switched on
// again, the support is the filter's once more.
TEST(SupportPreview, FilteringByAreaKeepsASupportSwitchedOffByHandOff) {
    TModel m;
    FillMushroomAndBox(m);
    Preview(m);
    m.EnableSupport(0, false, true);
    // A limit of 0 turns no item away by its area, so only the switch made by hand can keep the
    // first one off.
    m.FilterSupportsByArea(0);
    EXPECT_FALSE(SupportItemEnabled(*m.m_surfaceSupports.at(0)));
    EXPECT_EQ(m.m_surfaceSupports.at(0)->meshView->m_useKindColour, 0);
    EXPECT_EQ(m.m_surfaceSupports.at(0)->regionView->m_useKindColour, 0);
    EXPECT_TRUE(SupportItemEnabled(*m.m_surfaceSupports.at(1)));
    EXPECT_TRUE(SupportItemEnabled(*m.m_surfaceSupports.at(2)));
    std::vector<std::wstring> rows;
    m.GetSupportList(rows, true);
    ASSERT_EQ(rows.size(), 3u);
    // The last two fields are enabled and shown: the support is off but still listed as shown,
    // since the two states are independent.
    EXPECT_EQ(rows[0].substr(rows[0].size() - 4), L",0,1") << rows[0];

    // Switching the item on by hand also ends the memory of it having been switched off, and the
    // filter may decide about it again.
    m.EnableSupport(0, true, true);
    m.FilterSupportsByArea(0);
    EXPECT_TRUE(SupportItemEnabled(*m.m_surfaceSupports.at(0)));
    // At area 30 the filter keeps the first support and drops the ring: off by hand, both are off.
    m.EnableSupport(0, false, true);
    m.FilterSupportsByArea(30);
    EXPECT_FALSE(SupportItemEnabled(*m.m_surfaceSupports.at(0)));
    EXPECT_FALSE(SupportItemEnabled(*m.m_surfaceSupports.at(1)));
    EXPECT_TRUE(SupportItemEnabled(*m.m_surfaceSupports.at(2)));
}

TEST(SupportList, RowsGiveNumberAreaLowestZEnabledAndShown) {
    TModel m;
    FillMushroomAndBox(m);
    Preview(m);
    std::vector<std::wstring> rows;
    m.GetSupportList(rows, true);
    ASSERT_EQ(rows.size(), 3u);
    // Row 3 is key 2, the box: area 4, lowest z 0, enabled and shown.
    EXPECT_EQ(rows[2], L"3,4,0,1,1");
    EXPECT_EQ(rows[1].substr(0, 9), L"2,24.4917");
    m.EnableSupport(2, false, true);
    m.SetSupportVisible(2, false, true);
    // The vector still holds the earlier rows. Finding the new text at index 2 shows that the call
    // replaces the content and doesn't append to it.
    m.GetSupportList(rows, true);
    EXPECT_EQ(rows[2], L"3,4,0,0,0");
}

// Two sorts per case, because the result of the second may depend on the order and direction left
// by the first. The pages are the expected row numbers from top to bottom.
struct SortCase {
    const char* name;
    int firstColumn;
    bool firstAscending;
    int column;
    bool ascending;
    std::vector<int> pages;
};

class SupportSort : public ::testing::TestWithParam<SortCase> {};

// Areas: row 1 ~3.06, row 2 ~24.5, row 3 4; row 1 disabled.
TEST_P(SupportSort, OrdersTheRows) {
    const SortCase& c = GetParam();
    TModel m;
    FillMushroomAndBox(m);
    Preview(m);
    m.EnableSupport(0, false, true);
    std::vector<std::wstring> rows;
    // This sort only prepares the order. Its rows are overwritten by the next call, which is the
    // one checked.
    m.GetSupportListSorted(c.firstColumn, true, c.firstAscending, rows);
    m.GetSupportListSorted(c.column, true, c.ascending, rows);
    EXPECT_EQ(PageNumbers(rows), c.pages);
}

// Rows 1 and 3 both lie at z = 0, so the LowestZ case keeps them in the number order of the first
// sort. With row 1 disabled, areas 4 and 24.5 put the enabled rows as 3, 2 after an ascending area
// sort and as 2, 3 after a descending one. Reversing turns the whole list round, the disabled row
// included.
INSTANTIATE_TEST_SUITE_P(Columns, SupportSort,
                         ::testing::Values(SortCase{"AreaAscending", 1, true, 2, true, {1, 3, 2}},
                                           SortCase{"AreaDescending", 1, true, 2, false, {2, 3, 1}},
                                           SortCase{"ByKey", 2, true, 1, true, {1, 2, 3}},
                                           SortCase{"LowestZ", 1, true, 3, true, {1, 3, 2}},
                                           // Enabled by ascending area, then the disabled.
                                           SortCase{"EnabledFirstAscending", 2, true, 5, true, {3, 2, 1}},
                                           SortCase{"EnabledFirstReversed", 2, true, 5, false, {1, 2, 3}},
                                           // After a descending sort: enabled by descending area.
                                           SortCase{"AfterDescending", 2, false, 5, true, {2, 3, 1}}),
                         CaseName());

TEST(SupportCopies, ShareTheItemsUnderOffsetKeys) {
    TModel m;
    FillTAndKeels(m);
    Preview(m);
    SupportItemMap surfaces, edges;
    // The offset is added to each item's own key. Edge keys already follow the surfaces, so 3
    // becomes 13 and the two copies can't collide.
    m.CopyNormalSupports(surfaces, 10);
    m.CopySuspendSupports(edges, 10);
    EXPECT_EQ(Keys(surfaces), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Keys(edges), (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(surfaces.at(11), m.m_surfaceSupports.at(1));
    // The copy holds the same item objects, so the new id is also what the model's own entry now
    // reports.
    EXPECT_EQ(surfaces.at(11)->id, 11);
    // Handed over: the model lets go of items and parts without destroying them.
    const int parts = m.m_viewData->GetDataModelSize();
    // The part pointers are saved before ClearSupports, which drops them from the view without
    // deleting them. CreateViewData was not called here, so the list holds nothing but the twelve
    // support parts, and the test may delete all of them.
    std::vector<DataModel*> flagged(m.m_viewData->m_dataModels.begin(), m.m_viewData->m_dataModels.end());
    m.ClearSupports();
    EXPECT_TRUE(m.m_surfaceSupports.empty());
    EXPECT_EQ(m.m_viewData->GetDataModelSize(), parts - 12);
    // The items and their parts are deleted separately, as the caller now owns both.
    for (auto& e : surfaces) delete e.second;
    for (auto& e : edges) delete e.second;
    for (DataModel* part : flagged) delete part;
}

}  // namespace
