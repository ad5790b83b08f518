/*
 * Exercises the path by which primitive solids come into the scene and change there: a request
 * goes to the controller, a worker generates the mesh, and the finished model is coloured, placed,
 * selected and recorded for undo. The tests drive a shared controller and scene, set up by a base
 * fixture, and read back models, bounds, undo steps and page scripts. Results of a request may be
 * read only after the worker has been joined, and effects posted to the main thread only after its
 * queue is pumped. A derived fixture adds a temporary font folder for the text solids.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "scene/model_default_colors.h"
#include "support/mesh_checks.h"
#include "support/scene_models.h"
#include "support/temp_data_root.h"
#include "view/font_table.h"
#include "view/gl_sence.h"

namespace {

TEST(BaseModelType, PageOrderToGeneratorType) {
    // Page order and generator type differ only at 4 to 7: page 4 gives type 5, 5 gives 7, 6 gives
    // 4 and 7 gives 6. The last entry, for page 13, is already out of range and gives 0.
    const int expected[14] = {0, 1, 2, 3, 5, 7, 4, 6, 8, 9, 10, 11, 12, 0};
    for (int index = 0; index <= 13; ++index)
        EXPECT_EQ(ModelController::MapBaseModelType(index), expected[index]) << "page index " << index;
    // These two tie the named types to the swapped entries, so renumbering the constants without
    // the mapping fails here: cone is 5 and prism is 4.
    EXPECT_EQ(ModelController::MapBaseModelType(4), kPrimitiveCone);
    EXPECT_EQ(ModelController::MapBaseModelType(6), kPrimitivePrism);
    EXPECT_EQ(ModelController::MapBaseModelType(-1), 0);
}

TEST(DefaultColours, RedInTheLowestByte) {
    // One row for each generator type, in the order red, green, blue; the row index is the type,
    // not the page index.
    const int rgb[13][3] = {{0, 0, 0},       {153, 77, 204}, {230, 230, 51},  {51, 77, 230},
                            {204, 204, 204}, {51, 153, 102}, {179, 127, 127}, {230, 204, 77},
                            {179, 230, 230}, {230, 153, 77}, {153, 204, 179}, {127, 230, 77},
                            {230, 127, 127}};
    for (int t = 0; t < 13; ++t) {
        // Type 1 as an example: 153, 77, 204 is 0x99, 0x4D, 0xCC, which packs to 0xFFCC4D99 with
        // red lowest and 0xFF on top.
        const std::uint32_t c = model_default_colors[static_cast<size_t>(t)];
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_EQ(static_cast<int>(c & 0xFF), rgb[t][0]) << "type " << t;
        EXPECT_EQ(static_cast<int>((c >> 8) & 0xFF), rgb[t][1]) << "type " << t;
        EXPECT_EQ(static_cast<int>((c >> 16) & 0xFF), rgb[t][2]) << "type " << t;
    }
}

// Common ground for the solid tests: animation waits are replaced by a counter and automatic
// placement starts switched off, so a test that wants it must turn it on before its first request.
class PrimitiveModelsTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        // The hook counts the pauses of the animation instead of sleeping, which keeps the tests
        // quick. It captures this, so it must not run after the fixture is gone.
        m_scene->SetAnimationSleep([this](int) { ++m_frames; });
        m_controller->m_autoArrange = false;
        m_controller->m_uploadMode = false;
    }
    void TearDown() override {
        // The worker is joined before anything else is undone, since a running generation could
        // still call the hook above and use the controller that the base class is about to tear
        // down.
        m_controller->JoinBasicModelWorker();
        m_controller->m_autoArrange = true;
        ScenePageTest::TearDown();
    }
    // Only the type is set; the other fields keep their defaults. The solid can't be relied on
    // until JoinBasicModelWorker has returned.
    void Request(int type) {
        BasicModelRequest request;
        request.type = type;
        m_controller->RequestBasicModel(request);
    }
    // Returns the models in the controller's id order. An id whose object is not a TModel yields a
    // null entry instead of being dropped, so the size still counts it.
    std::vector<TModel*> Models() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        std::vector<TModel*> out;
        for (int id : ids) out.push_back(dynamic_cast<TModel*>(m_controller->FindModel(id)));
        return out;
    }

    // Atomic so that frames may be counted on another thread than the one that reads the total.
    std::atomic<int> m_frames{0};
};

TEST_F(PrimitiveModelsTest, RequestsMakeModelsInOrderWithTheirColours) {
    // Three requests are made back to back without a join between them, so the later ones must
    // wait their turn and none may be lost.
    Request(kPrimitiveCube);
    Request(kPrimitiveSphere);
    Request(kPrimitiveCylinder);
    m_controller->JoinBasicModelWorker();
    const std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 3u);
    const int types[3] = {kPrimitiveCube, kPrimitiveSphere, kPrimitiveCylinder};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(models[i], nullptr);
        EXPECT_EQ(models[i]->m_nPrimitiveType, types[i]);
        EXPECT_EQ(models[i]->m_nKind, kModelPrimitive);
        EXPECT_EQ(models[i]->m_viewData->m_colour, model_default_colors[static_cast<size_t>(types[i])]);
        EXPECT_EQ(models[i]->m_viewData->m_baseColour, models[i]->m_viewData->m_colour);
        EXPECT_TRUE(zq::test::IsClosed(*models[i]->m_pMesh));
    }
    EXPECT_EQ(models[0]->m_viewData->m_colour, 0xFFCC4D99u);
    // 34 pauses for each of three solids, 102 in all; a drop cut short by the next request would
    // lower the total.
    EXPECT_EQ(m_frames.load(), 3 * 34) << "each model played its whole drop";
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 3u);
    EXPECT_EQ(m_controller->GetBusyFlag(), 0);
    EXPECT_TRUE(models[2]->m_viewData->m_selected);
    EXPECT_FALSE(models[0]->m_viewData->m_selected) << "each new solid clears the selection";
    // The primitive popup was refreshed for each new solid.
    int popups = 0;
    // rfind with position 0 can match only at the start of the string, so this is a prefix test,
    // and each match adds 1.
    for (const std::string& s : Scripts()) popups += s.rfind("Popup.getBaseType(", 0) == 0;
    EXPECT_EQ(popups, 3);
}

TEST_F(PrimitiveModelsTest, WithoutArrangingTheSolidStandsCentredOnThePlate) {
    Request(kPrimitiveCube);
    m_controller->JoinBasicModelWorker();
    const std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    const CBoundBox3D box = m_controller->GetModelBoundBox(static_cast<int>(models[0]->m_nId));
    // The volume holds the lowest x, y, z in entries 0 to 2 and the highest x and y in 3 and 4, so
    // the plate's centre is the mean of entries 0 and 3, and of 1 and 4.
    const float* v = m_controller->m_printVolume;
    EXPECT_NEAR((box.m_ptMin.x + box.m_ptMax.x) / 2, (v[0] + v[3]) / 2, 1e-3);
    EXPECT_NEAR((box.m_ptMin.y + box.m_ptMax.y) / 2, (v[1] + v[4]) / 2, 1e-3);
    EXPECT_NEAR(box.m_ptMin.z, v[2], 1e-3);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 80.0, 1e-3) << "the cube's default edge";
}

// With automatic placement each new solid finds a free place of its own: the models already
// on the plate keep their place and their turn, and one undo takes only the new solid away.
TEST_F(PrimitiveModelsTest, AutomaticPlacementLeavesPlacedModelsWhereTheyAre) {
    const float* v = m_controller->m_printVolume;
    // The helper takes the position of a cube's lowest corner: with an edge of 20, a corner at cx
    // - 10 puts the centre on cx.
    const float cx = (v[0] + v[3]) / 2, cy = (v[1] + v[4]) / 2;
    // One cube on the plate's centre, one turned and off to the side.
    TModel* centred = zq::test::AddPlacedCube(*m_controller, 20, cx - 10, cy - 10, 0, false);
    TModel* turned = zq::test::AddPlacedCube(*m_controller, 30, cx + 40, cy, 0, false);
    float m[16];
    turned->m_viewData->GetMatrix(m);
    // Together these four entries make a quarter turn about z. The other twelve stay as they were
    // read, so the cube keeps its offset.
    m[0] = m[5] = 0.0f;
    m[1] = 1.0f;
    m[4] = -1.0f;
    turned->m_viewData->SetMatrix(m);
    // The matrix was written straight to the view data, so the bounds have to be brought up to
    // date before placement looks for free room.
    m_controller->UpdateModelBounds(turned);
    float placed[2][16];
    centred->m_viewData->GetMatrix(placed[0]);
    turned->m_viewData->GetMatrix(placed[1]);

    m_controller->m_autoArrange = true;
    for (int type : {kPrimitiveSphere, kPrimitiveCube, kPrimitiveCylinder}) Request(type);
    m_controller->JoinBasicModelWorker();
    const std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 5u);
    float now[16];
    centred->m_viewData->GetMatrix(now);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(now[i], placed[0][i]) << "the centred cube stays, " << i;
    turned->m_viewData->GetMatrix(now);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(now[i], placed[1][i]) << "the turned cube stays, " << i;

    // Every footprint on the plate, on its floor, and the spacing clear of every other one.
    std::vector<CBoundBox3D> boxes;
    for (TModel* model : models)
        boxes.push_back(m_controller->GetModelBoundBox(static_cast<int>(model->m_nId)));
    // The tolerance is taken off once here, so that solids placed exactly one spacing apart don't
    // fail through rounding.
    const double gap = m_controller->GetLayoutSpacing() - 1e-3;
    // The first two are the test's own; each new one keeps clear of all before it.
    for (size_t i = 2; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(boxes[i].m_ptMin.x, v[0] - 1e-3);
        EXPECT_LE(boxes[i].m_ptMax.x, v[3] + 1e-3);
        EXPECT_GE(boxes[i].m_ptMin.y, v[1] - 1e-3);
        EXPECT_LE(boxes[i].m_ptMax.y, v[4] + 1e-3);
        EXPECT_NEAR(boxes[i].m_ptMin.z, v[2], 1e-3);
        for (size_t j = 0; j < i; ++j) {
            // Two footprints are clear if the gap holds on any one of the four sides; they may
            // overlap along the other axis. With a gap of 5, x ranges 0 to 20 and 26 to 46 are 6
            // apart and pass whatever their y.
            const bool apart = boxes[i].m_ptMin.x - boxes[j].m_ptMax.x >= gap ||
                               boxes[j].m_ptMin.x - boxes[i].m_ptMax.x >= gap ||
                               boxes[i].m_ptMin.y - boxes[j].m_ptMax.y >= gap ||
                               boxes[j].m_ptMin.y - boxes[i].m_ptMax.y >= gap;
            EXPECT_TRUE(apart) << "models " << j << " and " << i << " too close";
        }
    }

    const int groups = m_controller->UndoHistory().GroupCount();
    // Had placement shifted a model already on the plate, a step of another kind would show up
    // among these.
    for (const ModelUndoStep& r : m_controller->UndoHistory().Steps()) EXPECT_EQ(r.kind, BS_ADD);
    m_controller->Undo();
    // The undo may leave work on the main queue, so it is run before the models are counted.
    platform::MainQueue::Pump();
    EXPECT_EQ(Models().size(), 4u) << "undo removes the newest solid only";
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), groups - 1);
}

TEST_F(PrimitiveModelsTest, SizesOfTheSelectedSolidChangeAsOneUndoStep) {
    TModel* cube = zq::test::AddPlacedCube(*m_controller, 20, 0, 0, 0, true);
    // The scene is attached by hand as an observer of this cube, and the list is emptied again at
    // the end of the test.
    cube->m_observers.push_back(m_scene);
    m_controller->SetBasicModelParameter(10, 30, 50, 0);
    EXPECT_TRUE(zq::test::IsClosed(*cube->m_pMesh));
    CBoundBox3D box = cube->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 10.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.y - box.m_ptMin.y, 30.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 50.0, 1e-3);
    EXPECT_FLOAT_EQ(cube->m_fPrimitiveParams[2], 50.0f);
    ASSERT_EQ(m_controller->UndoHistory().Steps().size(), 1u);
    // This is a reference into the undo history, so its fields are read before Undo is called,
    // which may take the step away.
    const ModelUndoStep& step = m_controller->UndoHistory().Steps().front();
    EXPECT_EQ(step.kind, BS_BASIC);
    EXPECT_FLOAT_EQ(step.primitive[0], 20.0f) << "the record keeps the sizes before the change";

    m_controller->Undo();
    // The box is measured afresh, as the earlier copy still holds the height of 50.
    box = cube->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 20.0, 1e-3) << "undo regenerates the old sizes";
    EXPECT_TRUE(zq::test::IsClosed(*cube->m_pMesh));
    cube->m_observers.clear();
}

// A solid made by the worker, as the page adds one, takes every new set of sizes typed.
TEST_F(PrimitiveModelsTest, SizesTypedAgainAreAppliedAgain) {
    Request(kPrimitiveCube);
    m_controller->JoinBasicModelWorker();
    ASSERT_EQ(Models().size(), 1u);
    // The pointer and id are taken once and used for every size, so the solid must be changed in
    // place, not replaced by a new model.
    TModel* cube = Models()[0];
    const int id = static_cast<int>(cube->m_nId);
    // Starting from the default edge of 80, each value differs from the one before and the sizes
    // go both up and down, so a change that was skipped can't pass by chance.
    for (float edge : {30.0f, 50.0f, 12.0f}) {
        SCOPED_TRACE(edge);
        // Nothing is selected here by hand: the call works because a solid made by the worker is
        // left selected.
        m_controller->SetBasicModelParameter(edge, edge, edge, 0);
        platform::MainQueue::Pump();
        const CBoundBox3D box = m_controller->GetModelBoundBox(id);
        EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, edge, 1e-3);
        EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, edge, 1e-3);
        EXPECT_FLOAT_EQ(cube->m_fPrimitiveParams[0], edge);
    }
}

TEST_F(PrimitiveModelsTest, ParameterChangesNeedOneSuitableSelection) {
    TModel* a = zq::test::AddPlacedCube(*m_controller, 20, 0, 0, 0, true);
    zq::test::AddPlacedCube(*m_controller, 20, 40, 0, 0, true);
    m_controller->SetBasicModelParameter(5, 5, 5, 0);
    EXPECT_FLOAT_EQ(a->m_fPrimitiveParams[0], 20.0f) << "two selected: nothing changes";
    EXPECT_TRUE(m_controller->UndoHistory().Empty());

    m_controller->SelectOnlyModel(static_cast<int>(a->m_nId));
    // The counter is noted first because a refused text change still raises it by one, although no
    // step is recorded.
    const int counter = m_controller->UndoHistory().StepCounter();
    m_controller->SetFontModelParameter(L"abc");
    EXPECT_FLOAT_EQ(a->m_fPrimitiveParams[0], 20.0f) << "a cube takes no text";
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    EXPECT_EQ(m_controller->UndoHistory().StepCounter(), counter + 1);

    // Sizes for a text solid would be read as its text: refused, the mesh stays.
    a->m_nPrimitiveType = kPrimitiveText;
    // Only the type field was overwritten, so the mesh is still the cube's; an equal facet count
    // afterwards shows that nothing was generated.
    const int facets = a->m_pMesh->GetFacetCount();
    m_controller->SetBasicModelParameter(1, 2, 3, 4);
    EXPECT_EQ(a->m_pMesh->GetFacetCount(), facets);
    EXPECT_TRUE(m_controller->IsSelectedBasicModel());
    // The answer depends on the model's kind: a text solid still counts as a basic model, one
    // loaded from a file does not, whatever its primitive type says.
    a->m_nKind = kModelFromFile;
    EXPECT_FALSE(m_controller->IsSelectedBasicModel());
}

TEST_F(PrimitiveModelsTest, AFailedGenerationLeavesNoModel) {
    // Type 0 is what the page mapping gives for an index out of range. It must yield no model and
    // no undo step, and the busy flag must still fall back to 0.
    Request(0);
    m_controller->JoinBasicModelWorker();
    EXPECT_TRUE(Models().empty());
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    EXPECT_EQ(m_controller->GetBusyFlag(), 0);
}

// Text solids take their fonts from the package's font folder, which the tests fill with a
// font of the test system under the package's names; the folder and the font table are put
// back however a test ends.
class PrimitiveTextTest : public PrimitiveModelsTest {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        PrimitiveModelsTest::SetUp();
        // Skipping returns from SetUp and the test body is not run, but TearDown still is, so it
        // has to cope with m_fonts being empty.
        if (!fs::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        const fs::path root = m_fonts.emplace().path();
        fs::create_directories(root / "NFonts");
        // The same font file is stored under both names, so the tests can tell the fonts apart by
        // name but not by glyph shape.
        fs::copy_file(font, root / "NFonts" / "Courier MonoThai.ttf");
        fs::copy_file(font, root / "NFonts" / "Monaco_Yahei.ttf");
        platform::SetResourceFolder(root.string());
        // The table is filled from the resource folder, so the folder must be set first. A count
        // other than 2 is fatal and keeps the test body from running.
        ASSERT_EQ(RefillFontTable(), 2);
    }
    void TearDown() override {
        // The folder setting and the font table are changed first, so that neither still points
        // into the temporary folder when it is released.
        platform::SetResourceFolder("");
        SetFontTable({});
        m_fonts.reset();
        PrimitiveModelsTest::TearDown();
    }

    // Optional because the folder is made only once the system font is known to exist.
    std::optional<zq::test::TempDataRoot> m_fonts;
};

TEST_F(PrimitiveTextTest, TextSolidWithThePackageFontsAndItsPopup) {

    Request(ModelController::MapBaseModelType(12));
    m_controller->JoinBasicModelWorker();
    std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    TModel* text = models[0];
    EXPECT_EQ(text->m_nPrimitiveType, kPrimitiveText);
    EXPECT_TRUE(zq::test::IsClosed(*text->m_pMesh));
    EXPECT_EQ(text->m_viewData->m_colour, 0xFF7F7FE6u);

    // The table is keyed by the file name without its extension; at() throws if the font was not
    // found.
    const std::wstring yahei = GetFontTable().at(L"Monaco_Yahei");
    const int before = text->m_pMesh->GetFacetCount();
    // Called only to discard the scripts gathered so far, so that the loop below sees just those
    // caused by the text change.
    Scripts();
    m_controller->SetFontModelParameter(L"Hi;" + yahei);
    EXPECT_EQ(text->m_strPrimitiveText, L"Hi;" + yahei);
    EXPECT_NE(text->m_pMesh->GetFacetCount(), before);
    EXPECT_TRUE(zq::test::IsClosed(*text->m_pMesh));
    // A text change does not refresh the popup; the model line gets the solid's new measures.
    for (const std::string& script : Scripts()) EXPECT_EQ(script.rfind("SYNC.modelInfo(", 0), 0u) << script;
    m_scene->UpdateBaseTypePopup(true);
    // The solid's text holds the font's table value after the semicolon, while the popup is given
    // the font's name in that place.
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getBaseType('Hi;Monaco_Yahei','12','1');"});

}

// A text solid turned by typed values stays on the plate as any model does: each turn about x
// leaves its lowest point on the plate floor and its footprint's centre where it was, the
// first turn straight after the text was changed included.
TEST_F(PrimitiveTextTest, ATurnedTextSolidStaysOnThePlate) {

    Request(ModelController::MapBaseModelType(12));
    m_controller->JoinBasicModelWorker();
    ASSERT_EQ(Models().size(), 1u);
    TModel* text = Models()[0];
    const int id = static_cast<int>(text->m_nId);
    // The text is changed from its default and the queue pumped before the reference box is taken,
    // so the turns are measured against the new mesh.
    m_controller->SetFontModelParameter(L"Hello;" + GetFontTable().at(L"Monaco_Yahei"));
    platform::MainQueue::Pump();
    const float floor = m_controller->m_printVolume[2];
    CBoundBox3D box = m_controller->GetModelBoundBox(id);
    ASSERT_NEAR(box.m_ptMin.z, floor, 1e-3);
    const double cx = (box.m_ptMin.x + box.m_ptMax.x) / 2, cy = (box.m_ptMin.y + box.m_ptMax.y) / 2;
    const double depth = box.m_ptMax.y - box.m_ptMin.y, height = box.m_ptMax.z - box.m_ptMin.z;
    // If depth and height were nearly equal, the height check in the loop could not tell a turned
    // solid from one that never moved.
    ASSERT_GT(std::fabs(depth - height), 1.0) << "a solid whose turn about x changes its height";

    for (int turn = 1; turn <= 4; ++turn) {
        SCOPED_TRACE(turn);
        m_controller->ResetSupportOfSelectedModels();
        // The angle adds to the current pose, so four passes make a full circle. With a depth of 5
        // and a height of 20, the measured heights would run 5, 20, 5, 20.
        m_scene->RotateSelectedModels(90, 0, 0);
        box = m_controller->GetModelBoundBox(id);
        EXPECT_NEAR(box.m_ptMin.z, floor, 1e-3);
        EXPECT_NEAR((box.m_ptMin.x + box.m_ptMax.x) / 2, cx, 1e-3);
        EXPECT_NEAR((box.m_ptMin.y + box.m_ptMax.y) / 2, cy, 1e-3);
        EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, turn % 2 == 1 ? depth : height, 1e-3);
    }
}

}  // namespace
