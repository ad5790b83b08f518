#include "toolpath/slice_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/mesh_builders.h"
#include "geometry/stl_model.h"
#include "slicer/layer_model.h"
#include "slicer/sliced_models.h"
#include "toolpath/usual_slice_param.h"

namespace {

std::unique_ptr<CSTLModel> Box(double sx, double sy, double sz) {
    auto mesh = std::make_unique<CSTLModel>();
    zq::test::AddBox(*mesh, CPoint3D(0, 0, 0), sx, sy, sz);
    mesh->PrepareSurfaces();
    return mesh;
}

using zq::test::UsualSliceParam;

class SliceModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreeSlicedModels();
        SlicedModelCount = 0;
        KeepSlicedModels = 0;
    }
    void TearDown() override { SetUp(); }
    SliceProgress progress;
};

TEST_F(SliceModelTest, AppendsOneLayerModelPerSlice) {
    auto mesh = Box(10, 10, 2);
    SliceParam p = UsualSliceParam();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, p, progress, nullptr));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              log.find("LayerThick:0.20, BaseHeight:0.00, LoopWidth:0.40,   HatchWidth:0.40, "
                       "SupportWidth: 0.40 \n OffsetTime:2,"));
    EXPECT_NE(std::string::npos, log.find("Begin slice"));
    ASSERT_EQ(1, SlicedModels.GetCount());
    EXPECT_EQ(1, SlicedModelCount);
    CLayerModel* model = SlicedModels.GetHead();
    EXPECT_EQ(10, model->GetLayerCount());
    // Lowest first, the top at the mesh's top; every copy carries the block's widths.
    double previous = -1e9;
    for (int i = 1; i <= model->GetLayerCount(); ++i) {
        CLayer* layer = model->GetLayer(i);
        ASSERT_NE(nullptr, layer);
        EXPECT_GT(layer->height, previous);
        previous = layer->height;
        EXPECT_DOUBLE_EQ(0.4, layer->LoopWidth);
        EXPECT_DOUBLE_EQ(0.4, layer->SupportWidth);
    }
    EXPECT_NEAR(2.0, previous, 1e-6);
    // An ordinary call without an earlier keep mark appends to the list.
    SliceParam again = UsualSliceParam();
    EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, again, progress, nullptr));
    EXPECT_EQ(2, SlicedModels.GetCount());
}

TEST_F(SliceModelTest, KeepMarkBatchIsFreedByTheNextOrdinarySlice) {
    auto mesh = Box(5, 5, 1);
    for (int i = 0; i < 2; ++i) {
        SliceParam p = UsualSliceParam(1000.2);
        EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, p, progress, nullptr));
        EXPECT_NEAR(0.2, p.LayerThick, 1e-9);
        EXPECT_EQ(1, KeepSlicedModels);
    }
    EXPECT_EQ(2, SlicedModels.GetCount());
    SliceParam p = UsualSliceParam();
    EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, p, progress, nullptr));
    EXPECT_EQ(1, SlicedModels.GetCount());
    EXPECT_EQ(0, KeepSlicedModels);
}

TEST_F(SliceModelTest, StopRequestAppendsNothing) {
    auto mesh = Box(5, 5, 1);
    SliceParam p = UsualSliceParam();
    progress.stop = 1;
    EXPECT_EQ(kSliceModelStopped, SliceModel(*mesh, nullptr, p, progress, nullptr));
    EXPECT_EQ(0, SlicedModels.GetCount());
    EXPECT_EQ(0, SlicedModelCount);
}

TEST_F(SliceModelTest, SecondOutputGetsTheSameLayers) {
    auto mesh = Box(5, 5, 1);
    SliceParam p = UsualSliceParam();
    CLayerModel second;
    EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, &second, p, progress, nullptr));
    EXPECT_EQ(SlicedModels.GetHead()->GetLayerCount(), second.GetLayerCount());
    EXPECT_EQ(5, second.GetLayerCount());
}

TEST_F(SliceModelTest, NoRaftDropsTheBaseLayers) {
    auto mesh = Box(5, 5, 2);
    SliceParam p = UsualSliceParam();
    p.BaseHeight = 1.0;  // five base layers below the part
    p.bNoRaft = 1;
    EXPECT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, p, progress, nullptr));
    CLayerModel* model = SlicedModels.GetHead();
    ASSERT_GT(model->GetLayerCount(), 0);
    CLayer* first = model->GetLayer(1);
    first->BuildNesting();
    EXPECT_GT(first->allLoops.GetCount(), 0);
    EXPECT_LE(model->GetLayerCount(), 15 - 4);
}

TEST_F(SliceModelTest, MeshThinnerThanALayerGivesAnEmptyModel) {
    auto mesh = Box(5, 5, 0.1);
    SliceParam p = UsualSliceParam();
    const int result = SliceModel(*mesh, nullptr, p, progress, nullptr);
    EXPECT_EQ(kSliceModelDone, result);
    ASSERT_EQ(1, SlicedModels.GetCount());
    EXPECT_EQ(0, SlicedModels.GetHead()->GetLayerCount());
}

// The heights the print page slices with (base height of 7.67 layers at 0.2 mm, no raft,
// overhang thickening on) are the same on the solid road and on the "model is not solid"
// road: a part of one layer's thickness gives no layer, one of two layers gives one.
TEST_F(SliceModelTest, ThinPartsGetTheSameLayersOnBothRoads) {
    struct Case {
        double thickness;
        int layers;
    };
    for (const Case c : {Case{0.2, 0}, Case{0.4, 1}}) {
        for (const int unsolid : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.thickness << " mm, bUnsolidModel " << unsolid);
            FreeSlicedModels();
            auto mesh = Box(10, 10, c.thickness);
            SliceParam p = UsualSliceParam();
            p.BaseHeight = (1 + 6.67) * p.LayerThick;
            p.bNoRaft = 1;
            p.bNoZComp = 0;
            p.bUnsolidModel = unsolid;
            ASSERT_EQ(kSliceModelDone, SliceModel(*mesh, nullptr, p, progress, nullptr));
            ASSERT_EQ(1, SlicedModels.GetCount());
            EXPECT_EQ(c.layers, SlicedModels.GetHead()->GetLayerCount());
        }
    }
}

// An open surface facing up has no overhang: the slicer reports no support region, the
// caller counts the slice as failed, and nothing of it stays for the next export.
TEST_F(SliceModelTest, NoSupportResultLeavesNothingBehind) {
    auto mesh = std::make_unique<CSTLModel>();
    zq::test::Add(*mesh, CPoint3D(0, 0, 0), CPoint3D(10, 0, 1), CPoint3D(0, 10, 2));
    mesh->PrepareSurfaces();
    SliceParam p = UsualSliceParam();
    p.bUnsolidModel = 1;
    CLayerModel second;
    EXPECT_EQ(kSliceModelNoSupport, SliceModel(*mesh, &second, p, progress, nullptr));
    EXPECT_EQ(0, SlicedModels.GetCount());
    EXPECT_EQ(0, SlicedModelCount);
    EXPECT_EQ(0, second.GetLayerCount());
}

TEST_F(SliceModelTest, ReleaseFreesAndStoresTheValue) {
    auto mesh = Box(5, 5, 1);
    SliceParam p = UsualSliceParam();
    SliceModel(*mesh, nullptr, p, progress, nullptr);
    unsigned out = 0;
    EXPECT_EQ(7u, ReleaseSlicedModels(&out, 7));
    EXPECT_EQ(7u, out);
    EXPECT_EQ(0, SlicedModels.GetCount());
    EXPECT_EQ(1, SlicedModelCount);
}

}  // namespace
