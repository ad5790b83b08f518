/*
 * Exercises the controller without a view: registration and id lists, selection, bounds, the
 * cancel flag, layer thickness and unit changes. The controller and the data manager are shared by
 * all tests through instance(), so the fixture empties the manager and sets the controller's flags
 * back before each test. Most tests register cubes through AddCube, set the models' fields
 * directly and then ask the controller, either by id or through the selection. One test registers
 * models from a second thread while the main thread reads.
 */
#include "scene/model_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"

namespace {

// Every test starts from an empty registry bound to the manager.
class ModelControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene = ModelController::instance();
        m_scene->InitScene();
        DataManager::instance()->Clear();
        // IdListAscendsAndSelectionCounts ends with the relief view shown, and in that state the
        // selection count is 0. Left on, it would spoil the counts of a later test.
        m_scene->SetReliefViewShown(false);
        m_scene->ResumeOperation();
    }
    void TearDown() override { DataManager::instance()->Clear(); }

    // The selection is set before the model is registered, so the registry never holds the cube in
    // another state. A failed expectation does not stop the helper, and the pointer is returned
    // all the same.
    TModel* AddCube(bool selected) {
        auto* model = new TModel();
        EXPECT_TRUE(model->CreatePrimitive(1, nullptr));
        model->m_viewData->m_selected = selected ? 1 : 0;
        EXPECT_TRUE(m_scene->RegisterModel(model));
        return model;
    }

    ModelController* m_scene = nullptr;
};

TEST_F(ModelControllerTest, InitSceneBindsOnce) {
    DataManager* registry = m_scene->Registry();
    ASSERT_EQ(registry, DataManager::instance());
    m_scene->InitScene();
    EXPECT_EQ(m_scene->Registry(), registry);
    EXPECT_TRUE(m_scene->IsSceneBound());
    EXPECT_EQ(ModelController::instance(), m_scene);
}

TEST_F(ModelControllerTest, IdListAscendsAndSelectionCounts) {
    TModel* a = AddCube(true);
    TModel* b = AddCube(false);
    TModel* c = AddCube(true);
    c->m_nKind = kModelPrintTask;
    TModel* relief = AddCube(true);
    relief->m_bReliefPreview = 1;
    // The 99 is left over on purpose: a size of 4 afterwards shows that the list is replaced, not
    // added to.
    std::vector<int> ids{99};
    m_scene->GetModelIdList(ids);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], static_cast<int>(a->m_nId));
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[2], ids[3]);
    // Three models are selected: a, c and the relief. Leaving out the relief gives 2, and leaving
    // out the print task c as well gives 1.
    EXPECT_EQ(m_scene->GetSelectedModelCount(), 2) << "a selected relief preview does not count";
    EXPECT_EQ(m_scene->GetSelectedNonTaskModelCount(), 1);
    // The count drops to 0 although the models' own selection flags are unchanged.
    m_scene->SetReliefViewShown(true);
    EXPECT_EQ(m_scene->GetSelectedModelCount(), 0);
    (void)b;
}

TEST_F(ModelControllerTest, BoxesOfKnownAndUnknownModels) {
    const CBoundBox3D none = m_scene->GetModelBoundBox(123456);
    // An unknown id gives an inverted box, with its minimum far above its maximum, so it cannot be
    // taken for a real one. The number is 1e20 rounded to single precision and widened to double,
    // which is why it can be compared exactly.
    EXPECT_EQ(none.m_ptMin.x, 1.0000000200408773e20);
    EXPECT_EQ(none.m_ptMax.z, -1.0000000200408773e20);
    TModel* cube = AddCube(false);
    cube->m_viewData->m_matrix[12] = 100.0f;  // moved 100 along x
    const CBoundBox3D box = m_scene->GetModelBoundBox(static_cast<int>(cube->m_nId));
    EXPECT_GT(box.m_ptMin.x, 50.0);
    m_scene->UpdateModelBounds(cube);
    EXPECT_DOUBLE_EQ(cube->m_boundBox.m_ptMin.x, box.m_ptMin.x);
    // The extent repeats the box in single precision as pairs of minimum and maximum: x at 0 and
    // 1, with the maximum of z at 5.
    EXPECT_FLOAT_EQ(cube->m_viewData->m_extent[0], static_cast<float>(box.m_ptMin.x));
    EXPECT_FLOAT_EQ(cube->m_viewData->m_extent[1], static_cast<float>(box.m_ptMax.x));
    EXPECT_FLOAT_EQ(cube->m_viewData->m_extent[5], static_cast<float>(box.m_ptMax.z));
}

TEST_F(ModelControllerTest, SuspendAndResumeSetTheCancelFlag) {
    m_scene->SuspendOperation();
    EXPECT_TRUE(m_scene->IsCancelled()) << "even without models";
    m_scene->ResumeOperation();
    EXPECT_FALSE(m_scene->IsCancelled());
    AddCube(false);
    m_scene->SuspendOperation();
    EXPECT_TRUE(m_scene->IsCancelled());
    m_scene->ResumeOperation();
    EXPECT_FALSE(m_scene->IsCancelled());
}

TEST_F(ModelControllerTest, LayerThicknessByModelId) {
    TModel* cube = AddCube(false);
    const int id = static_cast<int>(cube->m_nId);
    EXPECT_TRUE(m_scene->SetModelLayerThickness(id, 0.15));
    double value = 0;
    EXPECT_TRUE(m_scene->GetModelLayerThickness(id, value));
    EXPECT_DOUBLE_EQ(value, 0.15);
    // Set to 7 first, so that the 0 afterwards shows that a failed lookup writes the output as
    // well as returning false.
    value = 7;
    EXPECT_FALSE(m_scene->GetModelLayerThickness(id + 1000, value));
    EXPECT_DOUBLE_EQ(value, 0.0);
    EXPECT_FALSE(m_scene->SetModelLayerThickness(id + 1000, 0.2));
}

TEST_F(ModelControllerTest, GraphicTextFallsBackToTheSource) {
    EXPECT_EQ(m_scene->GetGraphicText(L"No such entry \u00e9"), L"No such entry \u00e9");
}

TEST_F(ModelControllerTest, RegisteringTwiceKeepsTheFirst) {
    TModel* cube = AddCube(false);
    EXPECT_FALSE(m_scene->RegisterModel(cube));
    std::vector<int> ids;
    m_scene->GetModelIdList(ids);
    EXPECT_EQ(ids.size(), 1u);
}

// A load worker registers models while the main thread counts and walks the scene.
TEST_F(ModelControllerTest, WorkerRegistersWhileTheMainThreadWalks) {
    // Set only after the last registration. Until then the main thread may see any count from 0 to
    // 20; the exact count is checked after the join, which also holds if the worker is done before
    // the loop starts.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            auto* model = new TModel();
            model->m_viewData->m_selected = 1;
            m_scene->RegisterModel(model);
        }
        done = true;
    });
    std::vector<int> ids;
    while (!done) {
        m_scene->GetModelIdList(ids);
        EXPECT_LE(m_scene->GetSelectedModelCount(), 20);
    }
    worker.join();
    EXPECT_EQ(m_scene->GetSelectedModelCount(), 20);
}

}  // namespace

namespace {

TEST_F(ModelControllerTest, UnitChangeScalesAboutTheFootprintAtItsBase) {
    TModel* cube = AddCube(true);
    TModel* other = AddCube(false);
    m_scene->UpdateModelBounds(cube);
    m_scene->UpdateModelBounds(other);
    // Emptied here so that CanUndo tells of the unit change alone.
    m_scene->ClearUndoHistory();
    const CBoundBox3D before = cube->GetTransformedBoundBox(nullptr);
    const CBoundBox3D untouched = other->GetTransformedBoundBox(nullptr);
    // Round figures set by hand, so that the factors can be read straight off the results.
    cube->m_dVolume = 1000.0;
    cube->m_dArea = 600.0;

    m_scene->SetModelUnitInch();
    const CBoundBox3D inch = cube->GetTransformedBoundBox(nullptr);
    EXPECT_EQ(cube->m_nUnit, 2);
    EXPECT_NEAR((inch.m_ptMax.x - inch.m_ptMin.x) / (before.m_ptMax.x - before.m_ptMin.x), 25.4, 1e-4);
    EXPECT_NEAR((inch.m_ptMax.z - inch.m_ptMin.z) / (before.m_ptMax.z - before.m_ptMin.z), 25.4, 1e-4);
    EXPECT_NEAR(inch.m_ptMin.z, before.m_ptMin.z, 1e-3) << "the base height stays";
    // Equal sums of minimum and maximum mean that the centre stayed. A footprint from 0 to 10
    // would become one from -122 to 132, which is 254 wide with the sum still 10.
    EXPECT_NEAR(inch.m_ptMin.x + inch.m_ptMax.x, before.m_ptMin.x + before.m_ptMax.x, 1e-3);
    EXPECT_NEAR(inch.m_ptMin.y + inch.m_ptMax.y, before.m_ptMin.y + before.m_ptMax.y, 1e-3);
    // The factors are 25.4 cubed and squared as single precision gives them: 16387.0625 for
    // 16387.064, and 645.1599731445312 for 645.16. EXPECT_DOUBLE_EQ allows only a few units in the
    // last place, so factors worked out in double precision would fail here.
    EXPECT_DOUBLE_EQ(cube->m_dVolume, 1000.0 * 16387.0625);
    EXPECT_DOUBLE_EQ(cube->m_dArea, 600.0 * 645.1599731445312);
    EXPECT_NEAR(other->GetTransformedBoundBox(nullptr).m_ptMax.x, untouched.m_ptMax.x, 1e-6)
        << "unselected models keep their unit";
    EXPECT_FALSE(m_scene->CanUndo()) << "a unit change is no undo step";

    m_scene->SetModelUnitInch();  // already inch: nothing changes
    EXPECT_NEAR(cube->GetTransformedBoundBox(nullptr).m_ptMax.x, inch.m_ptMax.x, 1e-4);

    m_scene->SetModelUnitMM();
    const CBoundBox3D back = cube->GetTransformedBoundBox(nullptr);
    EXPECT_EQ(cube->m_nUnit, 1);
    EXPECT_NEAR(back.m_ptMax.x - back.m_ptMin.x, before.m_ptMax.x - before.m_ptMin.x, 1e-3);
    EXPECT_NEAR(back.m_ptMin.z, before.m_ptMin.z, 1e-3);
    // Multiplying and dividing back may leave a rounding error, hence a tolerance and not an exact
    // match.
    EXPECT_NEAR(cube->m_dVolume, 1000.0, 1e-3);
}

TEST_F(ModelControllerTest, SelectionNamesAndTheActiveModel) {
    TModel* a = AddCube(true);
    TModel* b = AddCube(true);
    TModel* c = AddCube(false);
    a->m_strShortName = L"part.stl";
    b->m_strShortName.clear();
    c->m_strDisplayPath = L"/models/.../gear.obj";
    std::vector<std::wstring> names{L"stale"};
    m_scene->GetSelectedModelNames(names);
    // The stale entry is gone, the unselected c is left out, and the empty short name of b is
    // replaced by a fixed one.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"part.stl", L"error_fileName.zq3"}));
    // Making c active also makes it the only selected model: the count falls from 2 to 1.
    m_scene->SetActiveModel(static_cast<int>(c->m_nId));
    EXPECT_EQ(m_scene->GetSelectedModelId(), static_cast<int>(c->m_nId));
    EXPECT_EQ(m_scene->GetSelectedModelCount(), 1);
    m_scene->GetAllModelFileNames(names);
    ASSERT_EQ(names.size(), 3u);
    // All models are listed here, selected or not, and c appears as the last part of its display
    // path.
    EXPECT_EQ(names[2], L"gear.obj");
}

}  // namespace
