// The fill styles as the slicer prints them: a small box sliced with each style's hatch values,
// the plastic its paths lay down held against the share of the inside the page shows for the
// style.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/layer.h"
#include "geometry/mesh_builders.h"
#include "params/slice_param_records.h"
#include "slicer/layer_model.h"
#include "slicer/sliced_models.h"
#include "toolpath/slice_model.h"
#include "toolpath/usual_slice_param.h"

namespace {

struct Sliced {
    std::string name;
    int share = 0;
    double length = 0.0;  // of every path, mm: the plastic, all paths being alike in section
};

double PathLength(CLayer& layer) {
    double length = 0.0;
    layer.SumAreaAndLength(length);
    for (const CHatch* hatch : layer.hatches)
        for (const CEdge2D& edge : *hatch) length += PointDistance(edge.m_ptStart, edge.m_ptEnd);
    return length;
}

class FillStyles : public ::testing::Test {
protected:
    void SetUp() override {
        FreeSlicedModels();
        KeepSlicedModels = 0;
    }
    void TearDown() override { FreeSlicedModels(); }

    Sliced Slice(const FillStyle& style) {
        CSTLModel mesh;
        zq::test::AddBox(mesh, CPoint3D(0, 0, 0), 16, 16, 5);
        mesh.PrepareSurfaces();
        SliceParam p = zq::test::UsualSliceParam();
        p.HatchMode = style.hatchMode;
        p.HatchInterval = style.hatchInterval;
        SliceProgress progress;
        EXPECT_EQ(SliceModel(mesh, nullptr, p, progress, nullptr), kSliceModelDone) << style.name;
        Sliced sliced{style.name, FillShare(style)};
        if (SlicedModels.IsEmpty()) return sliced;
        CLayerModel& model = *SlicedModels.GetTail();
        for (int i = 1; i <= model.GetLayerCount(); ++i) sliced.length += PathLength(*model.GetLayer(i));
        FreeSlicedModels();
        return sliced;
    }
};

TEST_F(FillStyles, TheShareShownOrdersThePlasticUsed) {
    std::vector<Sliced> all;
    for (const FillStyle& style : ::FillStyles()) all.push_back(Slice(style));
    ASSERT_EQ(all.size(), 8u);
    std::stable_sort(all.begin(), all.end(),
                     [](const Sliced& a, const Sliced& b) { return a.share < b.share; });
    for (size_t i = 1; i < all.size(); ++i) {
        const Sliced &less = all[i - 1], &more = all[i];
        if (less.share < more.share)
            EXPECT_LT(less.length, more.length) << less.name << " (" << less.share << " %) against "
                                                << more.name << " (" << more.share << " %)";
    }
    // Every style that fills nothing inside lays less than any that fills some of it.
    double empty = 0.0;
    for (const Sliced& s : all)
        if (s.share == 0) empty = std::max(empty, s.length);
    for (const Sliced& s : all)
        if (s.share > 0) EXPECT_LT(empty, s.length) << s.name;
}

}  // namespace
