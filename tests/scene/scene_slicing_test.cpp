// Print-volume checks, the slicing of the selected models for a print job, the pause mark of
// a previewed layer and the task-model queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/task_model.h"
#include "model/view_data.h"
#include "params/print_params.h"
#include "platform/page_view.h"
#include "printjob/print_config_fixture.h"
#include "scene/model_controller.h"
#include "slicer/sliced_models.h"
#include "support/offscreen_scene.h"
#include "support/standing_box.h"
#include "toolpath/path_plan.h"
#include "toolpath/slice_setup.h"
#include "toolpath/task_export.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"

namespace {

CBoundBox3D Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return CBoundBox3D(CPoint3D(x0, y0, z0), CPoint3D(x1, y1, z1));
}

struct RelationCase {
    const char* name;
    CBoundBox3D b;
    // Read off the table below: 0 when b lies inside a, 1 when b encloses a, 2 when they are apart
    // and 3 when they overlap or b reaches a's maximum side.
    int relation;
};

class BoxRelationCases : public ::testing::TestWithParam<RelationCase> {};

TEST_P(BoxRelationCases, ComparesXAndYOnly) {
    const CBoundBox3D a = Box(0, 0, 0, 10, 10, 10);
    EXPECT_EQ(ModelController::BoxRelation(a, GetParam().b), GetParam().relation);
}

// The two sides are treated differently: a box starting at a's minimum, 0, is still inside, while
// one ending at its maximum, 10, counts as overlapping, and one ending 2e-6 short of it is inside
// again. Boxes that share an edge are apart. The lambda turns the names into test names, so they
// must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxRelationCases,
    ::testing::Values(RelationCase{"inside", Box(1, 1, 0, 9, 9, 1), 0},
                      RelationCase{"insideWhateverZ", Box(1, 1, -50, 9, 9, 50), 0},
                      RelationCase{"touchingTheMinimumSide", Box(0, 0, 0, 9, 9, 1), 0},
                      RelationCase{"touchingTheMaximumSide", Box(1, 1, 0, 10, 9, 1), 3},
                      RelationCase{"justClearOfTheMaximum", Box(1, 1, 0, 10 - 2e-6, 10 - 2e-6, 1), 0},
                      RelationCase{"encloses", Box(-1, -1, 0, 11, 11, 1), 1},
                      RelationCase{"apartInX", Box(11, 1, 0, 12, 9, 1), 2},
                      RelationCase{"apartInY", Box(1, -5, 0, 9, -1, 1), 2},
                      RelationCase{"sharingAnEdge", Box(10, 1, 0, 12, 9, 1), 2},
                      RelationCase{"overlapping", Box(5, 5, 0, 15, 15, 1), 3}),
    [](const ::testing::TestParamInfo<RelationCase>& info) { return std::string(info.param.name); });

struct VolumeCase {
    const char* name;
    CBoundBox3D model;
    // Thickness of one raft layer, 0 for no raft. The raft adds seven layers to the height, so
    // 148.6 + 7 * 0.2 = 150 still passes a nozzle at 150, and 148.601 fails.
    double raft;
    bool fails;
};

class PrintVolumeCases : public ::testing::TestWithParam<VolumeCase> {};

// A build volume of 0..200 x 0..200 x 0..180, widened as the check widens it, and a nozzle
// reaching 150.
TEST_P(PrintVolumeCases, FailsByHeightThicknessAndFootprint) {
    const CBoundBox3D volume = Box(-0.0001, -0.0001, -0.0001, 200.0001, 200.0001, 180.0001);
    const VolumeCase& c = GetParam();
    EXPECT_EQ(ModelController::FailsPrintVolume(c.model, volume, 150.0, c.raft), c.fails);
}

// A model must be thicker than one raft layer in its footprint as well as in height: 10.2 - 10
// fails at 0.2 and 10.3 - 10 passes. Without a raft the limit is 0, so a flat model fails and one
// of 0.01 passes. The edges match the BoxRelation() table: starting on the widened minimum is
// accepted, ending on the widened maximum is not. Height is the model's own span, so a box from z
// -400 to -390 counts as 10 high.
INSTANTIATE_TEST_SUITE_P(
    Models, PrintVolumeCases,
    ::testing::Values(VolumeCase{"fits", Box(10, 10, 0, 20, 20, 10), 0.2, false},
                      VolumeCase{"flatWithoutRaft", Box(10, 10, 0, 20, 20, 0), 0.0, true},
                      VolumeCase{"thinWithoutRaft", Box(10, 10, 0, 10.01, 20, 5), 0.0, false},
                      VolumeCase{"oneRaftLayerThick", Box(10, 10, 0, 20, 10.2, 5), 0.2, true},
                      VolumeCase{"thickerThanARaftLayer", Box(10, 10, 0, 20, 10.3, 5), 0.2, false},
                      VolumeCase{"oneRaftLayerHigh", Box(10, 10, 0, 20, 20, 0.2), 0.2, true},
                      VolumeCase{"reachesTheNozzleWithItsRaft", Box(10, 10, 0, 20, 20, 148.6), 0.2, false},
                      VolumeCase{"barelyOverTheNozzle", Box(10, 10, 0, 20, 20, 148.60005), 0.2, false},
                      VolumeCase{"overTheNozzle", Box(10, 10, 0, 20, 20, 148.601), 0.2, true},
                      VolumeCase{"onTheMinimumEdge", Box(-0.0001, -0.0001, 0, 20, 20, 5), 0.2, false},
                      VolumeCase{"onTheMaximumEdge", Box(180, 180, 0, 200.0001, 200, 5), 0.2, true},
                      VolumeCase{"clearOfTheMaximum", Box(180, 180, 0, 200, 200, 5), 0.2, false},
                      VolumeCase{"outsideTheArea", Box(190, 10, 0, 210, 20, 5), 0.2, true},
                      VolumeCase{"zNeverMatters", Box(10, 10, -400, 20, 20, -390), 0.2, false}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// Reads no file; its kind is set at construction, so the task-model queries find it as soon as it
// is registered.
class ShownTask : public TaskModel {
public:
    ShownTask() { m_nKind = kModelPrintTask; }
    bool ReadFromHostFile(const std::wstring& /*path*/) override { return false; }
};

// A registered scene observed by the renderer, over a clean printer configuration.
class SceneSlicingTest : public zq::test::PrintConfigFixture {
protected:
    // Controller, scene and data manager are shared instances, so models, drawings and undo steps
    // of an earlier test are cleared first. With m_arrangeOnAdd off the boxes are meant to stay
    // where AddCube() puts them, and the positions in the tests depend on that.
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_scene = GLSence::instance();
        DataManager::instance()->Clear();
        m_scene->ClearDrawList();
        m_controller->ClearUndoHistory();
        m_scene->m_arrangeOnAdd = false;
        platform::SetMainPageView(&m_page);
    }
    void TearDown() override {
        // m_page is a member of the fixture and goes away with it, so the global pointer is taken
        // back before anything else. The display flags are reset below because slicing changes
        // them in a scene that later tests share.
        platform::SetMainPageView(nullptr);
        m_scene->ClearDrawList();
        DataManager::instance()->Clear();
        m_controller->ClearUndoHistory();
        m_scene->m_showLayerPreview = false;
        m_scene->m_layerPreviewMode = false;
        m_scene->m_drawSurfaces = true;
        m_scene->m_drawGroup1 = false;
        m_scene->m_showFootprints = true;
        m_scene->m_renderMode = m_scene->m_savedRenderMode = 1;
        PrintConfigFixture::TearDown();
    }

    // A box of 20 x 20 x `height` mm standing on the floor centred at (x, y), registered and
    // drawn.
    TModel* AddCube(float x, float y, float height = 20.0f) {
        const float sizes[3] = {20.0f, 20.0f, height};
        TModel* model = zq::test::MakeStandingBox(x, y, sizes, m_scene);
        EXPECT_TRUE(m_controller->RegisterModel(model));
        model->ChangeKind = kChangeAddedArrange;
        model->Notify();
        return model;
    }
    int Id(const Model* model) const { return static_cast<int>(model->m_nId); }
    std::vector<std::string> Scripts() const {
        std::vector<std::string> scripts;
        for (const auto& call : m_page.Calls()) scripts.push_back(call.script);
        return scripts;
    }
    void StoreNozzle(double height, const char* compensation) {
        PrinterInfo r = m_config->PrinterInfoCopy();
        r.m_dNozzleHeight = height;
        m_config->SetPrinterInfo(r);
        WriteConfigValue("Global", "Nozzle_Compensation", compensation, true);
    }
    void StoreRaft(bool raft, const char* thickness) {
        PrintParamRecord print;
        // The text has to fit the record's field together with its terminating zero. The raft
        // choice goes to another record, where it is stored the other way round: raft true becomes
        // bNoRaft 0.
        std::strcpy(print.dLayerThick, thickness);
        ASSERT_EQ(0, m_config->SavePrintToConfig(print));
        LayerParamRecord layer;
        m_config->GetDefaultLayerParam(layer);
        layer.bNoRaft = raft ? 0 : 1;
        ASSERT_EQ(0, m_config->SaveLayerToConfig(layer));
    }

    ModelController* m_controller = nullptr;
    GLSence* m_scene = nullptr;
    platform::RecordingPageView m_page;
};

TEST_F(SceneSlicingTest, CompensatedNozzleHeightAddsTheStoredCompensation) {
    // -1 is no height these settings can give, so a call that writes nothing is noticed. In the
    // second round 0.5 counts as 0, and 0 + 0.25 leaves 0.25, not 0.75.
    double h = -1;
    StoreNozzle(150.0, "0.5");
    m_config->GetCompensatedNozzleHeight(&h);
    EXPECT_DOUBLE_EQ(h, 150.5);
    StoreNozzle(0.5, "0.25");
    m_config->GetCompensatedNozzleHeight(&h);
    EXPECT_DOUBLE_EQ(h, 0.25) << "a nozzle height below 1 counts as 0";
}

TEST_F(SceneSlicingTest, EmptySceneFitsAndTallModelsTurnRed) {
    // At a nozzle height of 99 the 98 mm box is decided by its raft: 98 + 7 * 0.2 = 99.4 is too
    // high, and 98 alone fits. The empty scene has nothing that could fail.
    StoreNozzle(99.0, "0");
    StoreRaft(true, "0.2");
    EXPECT_FALSE(m_controller->CheckModelsInPrintVolume());

    // The default print volume is 6..213 x -262..-3; the tall box is 98 mm high.
    TModel* low = AddCube(100, -100);
    EXPECT_FALSE(m_controller->CheckModelsInPrintVolume());
    TModel* tall = AddCube(50, -100, 98.0f);
    EXPECT_TRUE(m_controller->CheckModelsInPrintVolume()) << "98 + 7 x 0.2 is above the nozzle";

    low->m_viewData->m_baseColour = 0xff00ff00u;
    low->m_viewData->m_colour = 0xff0000ffu;
    // The raft thickness here is the stored 0.2: taken as it stands, 0.0 would leave the box at
    // 98, below the nozzle, and it would not turn red.
    m_controller->MarkOutOfVolumeModels(true, 0.0f);
    EXPECT_EQ(tall->m_viewData->m_colour, 0xff0000ffu);
    EXPECT_EQ(low->m_viewData->m_colour, 0xff00ff00u) << "a fitting model gets its own colour back";

    // Without a raft (and the page's choice of 0.1 mm) the tall cube fits.
    StoreRaft(false, "0.2");
    EXPECT_FALSE(m_controller->CheckModelsInPrintVolume());
    // 98 + 7 * 0.1 = 98.7 stays below 99, while 0.3 in the next call gives 98 + 2.1 = 100.1,
    // although the stored parameters name no raft at all.
    m_controller->MarkOutOfVolumeModels(false, 0.1f);
    EXPECT_EQ(tall->m_viewData->m_colour, tall->m_viewData->m_baseColour);
    // The page's thickness counts whatever the stored parameters say.
    m_controller->MarkOutOfVolumeModels(false, 0.3f);
    EXPECT_EQ(tall->m_viewData->m_colour, 0xff0000ffu);
}

TEST_F(SceneSlicingTest, ModelOffThePlateFails) {
    StoreNozzle(200.0, "0");
    StoreRaft(true, "0.2");
    TModel* model = AddCube(100, -100);
    EXPECT_FALSE(m_controller->CheckModelsInPrintVolume());
    float m[16];
    model->m_viewData->GetMatrix(m);
    // The box reaches from 90 to 110 in x; 150 more puts it at 240 to 260, past the plate's end at
    // 213.
    m[12] += 150;
    model->m_viewData->SetMatrix(m);
    EXPECT_TRUE(m_controller->CheckModelsInPrintVolume());
    m_controller->MarkOutOfVolumeModels(true, 0.0f);
    EXPECT_EQ(model->m_viewData->m_colour, 0xff0000ffu);
}

TEST_F(SceneSlicingTest, PrintSettingsReachOnlyRegisteredModels) {
    TModel* model = AddCube(100, -100);
    SliceParam param;
    param.LayerThick = 0.15;
    param.bNoRaft = 1;
    m_controller->SetModelSliceParam(Id(model), param);
    // No model has the id 9999, and both setters have to ignore it. The print-set call with that
    // id also passes null pointers, which must not be used.
    m_controller->SetModelSliceParam(9999, param);
    EXPECT_DOUBLE_EQ(model->m_sliceParam.LayerThick, 0.15);
    EXPECT_EQ(model->m_sliceParam.bNoRaft, 1);

    PrinterInfo printer;
    CPrintMaterial material;
    VH_MAT_PRINTSET set;
    DirectPrintParam record;
    record.m_ptRestart = CPoint2D(12.5, -7.0);
    record.m_nFlags = 5;
    int job = 0;
    m_controller->SetModelPrintSet(Id(model), &printer, 2, &material, &set, record, &job);
    m_controller->SetModelPrintSet(9999, nullptr, 0, nullptr, nullptr, DirectPrintParam(), nullptr);
    // The printer, material, print set and job buffer are kept as pointers to the caller's
    // objects, so these must live as long as the model uses them. The options record is different:
    // the model has its own.
    EXPECT_EQ(model->m_pPrinterInfo, &printer);
    EXPECT_EQ(model->m_nMaterialCount, 2);
    EXPECT_EQ(model->m_pMaterial, &material);
    EXPECT_EQ(model->m_pPrintSet, &set);
    EXPECT_EQ(model->m_pJobBuffer, &job);
    EXPECT_EQ(model->m_printOptions.m_nFlags, 5);
    EXPECT_DOUBLE_EQ(model->m_printOptions.m_ptRestart.x, 12.5) << "the record is copied";
}

TEST_F(SceneSlicingTest, TaskModelQueriesTakeTheHighestId) {
    EXPECT_EQ(m_controller->GetTaskModel(), nullptr);
    EXPECT_EQ(m_controller->GetTaskOfTaskModel(), nullptr);
    auto* first = new ShownTask();
    auto* second = new ShownTask();
    ASSERT_TRUE(m_controller->RegisterModel(first));
    ASSERT_TRUE(m_controller->RegisterModel(second));
    AddCube(100, -100);
    EXPECT_EQ(m_controller->GetTaskModel(), second);
    EXPECT_EQ(m_controller->GetTaskOfTaskModel(), second->m_pPlan);

    // A task file shown through a mesh model is a task model of another class.
    TModel* shown = AddCube(50, -100);
    // Now the highest task-kind model is a TModel. GetTaskModel() does not fall back to the older
    // ShownTask objects but returns null; GetTaskOfTaskModel() copes with both classes, taking
    // m_pPlan from a TaskModel and m_pTask from a TModel.
    shown->m_nKind = kModelPrintTask;
    shown->m_pTask = new CPathPlan();
    EXPECT_EQ(m_controller->GetTaskModel(), nullptr) << "the last task model is no TaskModel";
    EXPECT_EQ(m_controller->GetTaskOfTaskModel(), shown->m_pTask);
}

TEST_F(SceneSlicingTest, SlicedModelListFollowsTheIdOrder) {
    TModel* a = AddCube(50, -100);
    AddCube(100, -100);
    TModel* c = AddCube(150, -100);
    // The third box gets its task before the first, and the second gets none, so the expected
    // order can come from the ids alone. The return value counts the two added entries, not the
    // null that was already in the vector.
    c->m_pTask = new CPathPlan();
    a->m_pTask = new CPathPlan();
    std::vector<CPathPlan*> tasks = {nullptr};
    EXPECT_EQ(m_controller->GetSlicedModelList(tasks), 2);
    EXPECT_EQ(tasks, (std::vector<CPathPlan*>{nullptr, a->m_pTask, c->m_pTask})) << "appended";
}

TEST_F(SceneSlicingTest, TaskModelPlacementIsWrittenIntoItsTask) {
    TModel* model = AddCube(100, -100);
    model->m_nKind = kModelPrintTask;
    model->m_pTask = new CPathPlan();
    auto layer = std::make_unique<CScanLayer>();
    layer->m_nFlags = 1 << 16;
    TaskPath path;
    path.m_Points.resize(2);
    path.m_Points[1].x = 10;
    layer->m_Paths.push_back(path);
    model->m_pTask->m_Layers.push_back(std::move(layer));
    float m[16];
    SetIdentityMatrix(m);
    // The shift of 30 replaces the placement from AddCube(), and the point at 10 must end at 10 +
    // 30 = 40. Once the shift is in the task the matrix goes back to 0, so a second call would not
    // move the points again.
    m[12] = 30;
    model->m_viewData->SetMatrix(m);
    m_controller->ApplyTaskModelTransform();
    const TaskPathList* paths = model->m_pTask->m_Layers[0]->GetPaths();
    ASSERT_NE(paths, nullptr);
    EXPECT_NEAR(paths->front().m_Points[1].x, 40, 1e-4);
    float after[16];
    model->m_viewData->GetMatrix(after);
    EXPECT_FLOAT_EQ(after[12], 0) << "the placement now lives in the task";
}

// A selected model with a task of `layers` layers (numbers from 1) and one preview record
// per layer, previewed up to layer `last`.
class SuspendLayerTest : public SceneSlicingTest {
protected:
    TModel* MakeSlicedModel(int layers, int last, bool selected = true) {
        TModel* model = AddCube(100, -100);
        model->m_viewData->m_selected = selected ? 1 : 0;
        model->m_pTask = new CPathPlan();
        for (int i = 0; i < layers; ++i) {
            auto layer = std::make_unique<CScanLayer>();
            // Numbers count from 1 while indices count from 0: index 2 is layer 3, stored as 3 <<
            // 16. The low bits stay free for the pause marks the tests look at, 0x20 and 0x10.
            layer->m_nFlags = (i + 1) << 16;
            model->m_pTask->m_Layers.push_back(std::move(layer));
        }
        DataModel* part = model->m_viewData->FirstDataModel();
        part->m_lineRecords.resize(static_cast<size_t>(layers));
        part->m_previewLast = last;
        return model;
    }
    static std::int32_t LayerFlags(TModel* model, int index) {
        return model->m_pTask->m_Layers[index]->m_nFlags;
    }
    static int RecordFlags(TModel* model, int index) {
        return model->m_viewData->FirstDataModel()->m_lineRecords[index].flags;
    }
};

TEST_F(SuspendLayerTest, TogglingTwiceRestoresTheLayer) {
    TModel* model = MakeSlicedModel(5, 2);
    const std::int32_t before = LayerFlags(model, 2);
    // The result is 1 when a task layer changed. The mark goes both into that layer and into the
    // preview record of the same index, and the second call takes it out of both.
    EXPECT_EQ(m_controller->ToggleSuspendLayer(), 1);
    EXPECT_EQ(LayerFlags(model, 2), before | 0x20);
    EXPECT_EQ(RecordFlags(model, 2), 0x20);
    EXPECT_EQ(LayerFlags(model, 1), 2 << 16) << "only the previewed top layer";
    EXPECT_EQ(m_controller->ToggleSuspendLayer(), 1);
    EXPECT_EQ(LayerFlags(model, 2), before);
    EXPECT_EQ(RecordFlags(model, 2), 0);
}

TEST_F(SuspendLayerTest, LayerThatKeepsItsPauseNeverChanges) {
    TModel* model = MakeSlicedModel(5, 3);
    model->m_pTask->m_Layers[3]->m_nFlags |= 0x10;
    const std::int32_t before = LayerFlags(model, 3);
    EXPECT_EQ(m_controller->ToggleSuspendLayer(), 0);
    EXPECT_EQ(LayerFlags(model, 3), before);
    EXPECT_EQ(RecordFlags(model, 3), 0);
}

TEST_F(SuspendLayerTest, MissingLayerNumberMarksThePreviewRecord) {
    TModel* model = MakeSlicedModel(5, 4);
    // Record 4 stands for layer number 5. With that layer renumbered to 9 the search finds none,
    // although the index exists: layers are matched by number, not by position.
    model->m_pTask->m_Layers[4]->m_nFlags = 9 << 16;
    EXPECT_EQ(m_controller->ToggleSuspendLayer(), 0) << "no task layer takes the pause";
    EXPECT_EQ(RecordFlags(model, 4), 0x20);
    m_controller->ToggleSuspendLayer();
    EXPECT_EQ(RecordFlags(model, 4), 0x20) << "set, not toggled";
}

TEST_F(SuspendLayerTest, UnselectedModelIsLeftAlone) {
    TModel* model = MakeSlicedModel(5, 2, false);
    EXPECT_EQ(m_controller->ToggleSuspendLayer(), 0);
    EXPECT_EQ(LayerFlags(model, 2), 3 << 16);
}

class SuspendLayerRange : public SuspendLayerTest, public ::testing::WithParamInterface<int> {};

// Preview records and task layers can differ in number: a layer outside the records is
// never written.
TEST_P(SuspendLayerRange, LayerOutsideThePreviewRecordsChangesNothing) {
    TModel* model = MakeSlicedModel(6, GetParam());
    model->m_viewData->FirstDataModel()->m_lineRecords.resize(3);
    m_controller->ToggleSuspendLayer();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(LayerFlags(model, i), (i + 1) << 16) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RecordFlags(model, i), 0) << i;
}

// With three records and six task layers, -1 lies before the first record, 3 is the first index
// past the records, 5 the last task layer, 6 the first past the task and 100 far outside both.
INSTANTIATE_TEST_SUITE_P(Layers, SuspendLayerRange, ::testing::Values(-1, 3, 5, 6, 100));

// Slicing with the test printer's parameters: a material with its print set, 0.2 mm
// layers, no raft.
class SliceSelectedTest : public SceneSlicingTest {
protected:
    void SetUp() override {
        SceneSlicingTest::SetUp();
        // Sliced models and export state can outlive a test, so they are freed on both ends,
        // before the first slice and before the base class clears the scene. ConfigureSlicing()
        // has to run before the printer copy and the slice parameters are read, or they would hold
        // the values from before.
        FreeSlicedModels();
        ResetExportState();
        zq::test::ConfigureSlicing(*m_config, m_material);
        m_printer = m_config->PrinterInfoCopy();
        m_set = zq::test::TestPrintSet();
        LoopWidthChoices choices;
        PrintParams::instance()->GetSliceParam(m_param, choices, 0, 0, 0.0);
        m_plate = CBoundBox2D(CPoint2D(-1000, -1000), CPoint2D(1000, 1000));
    }
    void TearDown() override {
        FreeSlicedModels();
        ResetExportState();
        SceneSlicingTest::TearDown();
    }
    // Gives the model what a slice needs. The model keeps pointers to these members, which is why
    // they belong to the fixture and not to a test's locals. A model that gets the slice
    // parameters alone fails to slice, which FailedSliceEndsTheLoop uses.
    void Bind(Model* model) {
        m_controller->SetModelSliceParam(Id(model), m_param);
        m_controller->SetModelPrintSet(Id(model), &m_printer, 1, &m_material, &m_set, DirectPrintParam(),
                                       &m_export);
    }
    int PreviewCountEvents() const {
        int n = 0;
        // rfind() with position 0 can match just at the start, so this counts the scripts that
        // begin with the call, whatever number follows.
        for (const std::string& s : Scripts()) n += s.rfind("SYNC.getPreviewCount(", 0) == 0 ? 1 : 0;
        return n;
    }

    CPrintMaterial m_material;
    PrinterInfo m_printer;
    VH_MAT_PRINTSET m_set;
    SliceParam m_param;
    ExportProgress m_export;
    CBoundBox2D m_plate;
    SliceJobProgress m_progress;
};

TEST_F(SliceSelectedTest, PreviewSliceShowsEveryLayerAndStartsANewHistory) {
    TModel* model = AddCube(100, -100, 4.0f);
    TModel* other = AddCube(50, -100);
    // A primitive, an undo step and render mode 2 are set up here so that the slice has something
    // to change: the kind becomes a file model, the history is emptied, and mode 2 moves to
    // m_savedRenderMode while 1 takes its place.
    model->m_nKind = kModelPrimitive;
    Bind(model);
    m_controller->SelectOnlyModel(Id(model));
    m_controller->AdvanceUndoStep();
    m_controller->PushTransformStep(Id(model));
    m_scene->m_renderMode = 2;

    m_controller->SliceSelectedModels(&m_progress, m_plate, true);
    EXPECT_EQ(m_controller->m_sliceResult, 1);
    EXPECT_EQ(m_controller->GetSlicingFlag(), 0);
    ASSERT_NE(model->m_pTask, nullptr);
    EXPECT_EQ(other->m_pTask, nullptr) << "only the selection is sliced";
    const int layers = static_cast<int>(model->m_pTask->m_Layers.size());
    EXPECT_NEAR(layers, 20, 2) << "4 mm in 0.2 mm layers";

    DataModel* part = model->m_viewData->FirstDataModel();
    ASSERT_GT(part->m_lineRecords.size(), 0u);
    EXPECT_EQ(part->m_previewFirst, 0);
    // The last index is one less than the smaller of the two counts, so the preview never points
    // past either list: 20 layers with 20 records give 19.
    EXPECT_EQ(part->m_previewLast, std::min<int>(layers, static_cast<int>(part->m_lineRecords.size())) - 1);
    EXPECT_EQ(model->m_nKind, kModelFromFile) << "a sliced primitive is a mesh";

    EXPECT_TRUE(m_scene->m_showLayerPreview);
    EXPECT_TRUE(m_scene->m_layerPreviewMode);
    EXPECT_FALSE(m_scene->m_drawSurfaces);
    EXPECT_FALSE(m_scene->m_drawGroup1);
    EXPECT_EQ(m_scene->m_savedRenderMode, 2);
    EXPECT_EQ(m_scene->m_renderMode, 1);
    EXPECT_EQ(model->m_viewData->m_displayMode, 1);
    EXPECT_TRUE(m_scene->m_showOutlines);
    EXPECT_TRUE(m_scene->m_autoFitCamera);
    EXPECT_EQ(PreviewCountEvents(), 1);
    const std::vector<std::string> scripts = Scripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                        "SYNC.getPreviewCount('" + std::to_string(part->m_lineRecords.size()) + "');"),
              scripts.end());

    // The transform step before slicing is gone; undo starts from the sliced state.
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    ModelUndoStep initial;
    EXPECT_TRUE(m_controller->UndoHistory().GetInitial(Id(model), initial));
    EXPECT_TRUE(model->m_viewData->m_selected);
    EXPECT_FALSE(other->m_viewData->m_selected);
}

TEST_F(SliceSelectedTest, PrintSliceKeepsNoPreview) {
    TModel* model = AddCube(100, -100, 2.0f);
    Bind(model);
    m_controller->SelectOnlyModel(Id(model));
    // With false as the last argument the same slice makes the task but no preview records, sends
    // the page no layer count and ends in m_drawGroup1 instead of the layer preview.
    m_controller->SliceSelectedModels(&m_progress, m_plate, false);
    EXPECT_EQ(m_controller->m_sliceResult, 1);
    ASSERT_NE(model->m_pTask, nullptr);
    EXPECT_TRUE(model->m_viewData->FirstDataModel()->m_lineRecords.empty());
    EXPECT_TRUE(m_scene->m_drawGroup1);
    EXPECT_FALSE(m_scene->m_showLayerPreview);
    EXPECT_EQ(PreviewCountEvents(), 0);
    std::vector<CPathPlan*> tasks;
    EXPECT_EQ(m_controller->GetSlicedModelList(tasks), 1);
    EXPECT_EQ(tasks.front(), model->m_pTask);
}

TEST_F(SliceSelectedTest, StopFlagEndsInNormalDisplay) {
    TModel* model = AddCube(100, -100, 2.0f);
    Bind(model);
    m_controller->SelectOnlyModel(Id(model));
    // Taken before the slice to compare with the box afterwards: the matrix loses its shift and
    // the mesh gains it, so the model stays in the same place.
    const CBoundBox3D placed = model->GetTransformedBoundBox(nullptr);
    // Raised before the call, so the slice is stopped from the start, yet the placement is still
    // baked.
    m_progress.stop = 1;
    m_controller->SliceSelectedModels(&m_progress, m_plate, true);
    float after[16];
    model->m_viewData->GetMatrix(after);
    EXPECT_FLOAT_EQ(after[12], 0) << "the placement was baked into the mesh";
    const CBoundBox3D baked = model->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(baked.m_ptMin.x, placed.m_ptMin.x, 1e-3);
    EXPECT_NEAR(baked.m_ptMax.y, placed.m_ptMax.y, 1e-3);
    EXPECT_TRUE(model->m_viewData->FirstDataModel()->m_lineRecords.empty());
    EXPECT_FALSE(m_scene->m_showLayerPreview);
    EXPECT_FALSE(m_scene->m_layerPreviewMode);
    EXPECT_TRUE(m_scene->m_showFootprints);
    EXPECT_TRUE(m_scene->m_drawSurfaces);
    EXPECT_EQ(PreviewCountEvents(), 0);
}

TEST_F(SliceSelectedTest, FailedSliceEndsTheLoop) {
    TModel* first = AddCube(50, -100, 2.0f);
    TModel* second = AddCube(100, -100, 2.0f);
    m_controller->SetModelSliceParam(Id(first), m_param);  // no print settings: no task
    Bind(second);
    auto* task = new ShownTask();
    ASSERT_TRUE(m_controller->RegisterModel(task));
    task->m_observers.push_back(m_scene);
    task->ChangeKind = kChangeAddedArrange;
    task->Notify();
    m_controller->SelectAllModels();
    m_controller->SliceSelectedModels(&m_progress, m_plate, true);
    EXPECT_EQ(m_controller->m_sliceResult, -1);
    EXPECT_EQ(second->m_pTask, nullptr) << "the models after a failure are not sliced";
    // The scene ends in normal display as after a stop, not in the preview of a failed slice.
    EXPECT_FALSE(m_scene->m_showLayerPreview);
    EXPECT_FALSE(m_scene->m_layerPreviewMode);
    EXPECT_TRUE(m_scene->m_drawSurfaces);
    EXPECT_TRUE(m_scene->m_showFootprints);
    EXPECT_EQ(PreviewCountEvents(), 0);
    EXPECT_TRUE(m_scene->m_showOutlines);
    EXPECT_EQ(m_controller->GetSlicingFlag(), 0);
    EXPECT_TRUE(first->m_viewData->m_selected);
    EXPECT_FALSE(second->m_viewData->m_selected);
}

TEST_F(SliceSelectedTest, NothingSelectedStillSetsTheDisplay) {
    AddCube(50, -100);
    // An empty selection is no failure: the result is 1 and the display still changes to the print
    // state.
    m_controller->ClearSelection();
    m_controller->SliceSelectedModels(&m_progress, m_plate, false);
    EXPECT_EQ(m_controller->m_sliceResult, 1);
    EXPECT_TRUE(m_scene->m_drawGroup1);
    EXPECT_TRUE(m_scene->m_showOutlines);
}

// The print job slices on its own thread while the window draws frame after frame: the
// display flags, the baked render data (whose buffers the frames update) and the selection
// change between frames, never under one.
class SliceWhileDrawingTest : public SliceSelectedTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SliceSelectedTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, 320, 200, &error)) << error;
    }
    void TearDown() override {
        // The test switches the gizmo off in the shared scene. The view is detached while the
        // controller and scene are still set up, before the base class clears them.
        m_scene->m_showGizmo = true;
        m_offscreen.Detach(m_controller, m_scene);
        SliceSelectedTest::TearDown();
    }
    zq::test::OffscreenSceneView m_offscreen;
};

TEST_P(SliceWhileDrawingTest, TheSliceThreadChangesTheSceneBetweenFrames) {
    const bool preview = GetParam();
    TModel* model = AddCube(100, -100, 4.0f);
    TModel* other = AddCube(50, -100);
    Bind(model);
    m_controller->SelectOnlyModel(Id(model));
    // Turned since it was placed: slicing bakes the turn into the mesh and its render data.
    float matrix[16];
    model->m_viewData->GetMatrix(matrix);
    // Turns the model a quarter about z: from an unturned matrix, column 0 goes from (1, 0) to (0,
    // 1) and column 1 from (0, 1) to (-1, 0). The translation stays as it was.
    std::swap(matrix[0], matrix[1]);
    std::swap(matrix[4], matrix[5]);
    matrix[4] = -matrix[4];
    model->m_viewData->SetMatrix(matrix);
    // Without the gizmo a frame takes no lock the slice thread takes too: nothing but the
    // hand-overs orders the frames and the slice.
    m_scene->m_showGizmo = false;
    m_offscreen.view->drawRect();

    // The lambda runs the slice on the worker while this thread goes on drawing; it reaches
    // m_progress, m_plate and preview by reference, so they must outlive the run.
    zq::test::RunOnWorkerWhileDrawing(
        *m_offscreen.view, [&] { m_controller->SliceSelectedModels(&m_progress, m_plate, preview); });
    EXPECT_EQ(m_controller->m_sliceResult, 1);
    ASSERT_NE(model->m_pTask, nullptr);
    EXPECT_EQ(m_scene->m_showLayerPreview, preview);
    EXPECT_EQ(m_scene->m_drawGroup1, !preview);
    EXPECT_TRUE(m_scene->m_showOutlines);
    EXPECT_TRUE(m_scene->m_autoFitCamera);
    EXPECT_TRUE(model->m_viewData->m_selected);
    EXPECT_FALSE(other->m_viewData->m_selected);
    // The turn is in the mesh now; the render data holds it and its matrix is the identity.
    float baked[16];
    model->m_viewData->GetMatrix(baked);
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal. The comparison is exact: a matrix
    // merely close to the identity fails.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(baked[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(model->m_viewData->FirstDataModel()->m_vertices.empty());
    m_offscreen.view->drawRect();
}

INSTANTIATE_TEST_SUITE_P(PreviewOrPrint, SliceWhileDrawingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Preview" : "Print");
                         });

}  // namespace
