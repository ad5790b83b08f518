#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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
    const int expected[14] = {0, 1, 2, 3, 5, 7, 4, 6, 8, 9, 10, 11, 12, 0};
    for (int index = 0; index <= 13; ++index)
        EXPECT_EQ(ModelController::MapBaseModelType(index), expected[index]) << "page index " << index;
    EXPECT_EQ(ModelController::MapBaseModelType(4), kPrimitiveCone);
    EXPECT_EQ(ModelController::MapBaseModelType(6), kPrimitivePrism);
    EXPECT_EQ(ModelController::MapBaseModelType(-1), 0);
}

TEST(DefaultColours, RedInTheLowestByte) {
    const int rgb[13][3] = {{0, 0, 0},       {153, 77, 204}, {230, 230, 51},  {51, 77, 230},
                            {204, 204, 204}, {51, 153, 102}, {179, 127, 127}, {230, 204, 77},
                            {179, 230, 230}, {230, 153, 77}, {153, 204, 179}, {127, 230, 77},
                            {230, 127, 127}};
    for (int t = 0; t < 13; ++t) {
        const std::uint32_t c = model_default_colors[static_cast<size_t>(t)];
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_EQ(static_cast<int>(c & 0xFF), rgb[t][0]) << "type " << t;
        EXPECT_EQ(static_cast<int>((c >> 8) & 0xFF), rgb[t][1]) << "type " << t;
        EXPECT_EQ(static_cast<int>((c >> 16) & 0xFF), rgb[t][2]) << "type " << t;
    }
}

class PrimitiveModelsTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        m_scene->SetAnimationSleep([this](int) { ++m_frames; });
        m_controller->m_autoArrange = false;
        m_controller->m_uploadMode = false;
    }
    void TearDown() override {
        m_controller->JoinBasicModelWorker();
        m_controller->m_autoArrange = true;
        ScenePageTest::TearDown();
    }
    void Request(int type) {
        BasicModelRequest request;
        request.type = type;
        m_controller->RequestBasicModel(request);
    }
    std::vector<TModel*> Models() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        std::vector<TModel*> out;
        for (int id : ids) out.push_back(dynamic_cast<TModel*>(m_controller->FindModel(id)));
        return out;
    }

    std::atomic<int> m_frames{0};
};

TEST_F(PrimitiveModelsTest, RequestsMakeModelsInOrderWithTheirColours) {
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
    EXPECT_EQ(m_frames.load(), 3 * 34) << "each model played its whole drop";
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 3u);
    EXPECT_EQ(m_controller->GetBusyFlag(), 0);
    EXPECT_TRUE(models[2]->m_viewData->m_selected);
    EXPECT_FALSE(models[0]->m_viewData->m_selected) << "each new solid clears the selection";
    // The primitive popup was refreshed for each new solid.
    int popups = 0;
    for (const std::string& s : Scripts()) popups += s.rfind("Popup.getBaseType(", 0) == 0;
    EXPECT_EQ(popups, 3);
}

TEST_F(PrimitiveModelsTest, WithoutArrangingTheSolidStandsCentredOnThePlate) {
    Request(kPrimitiveCube);
    m_controller->JoinBasicModelWorker();
    const std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    const CBoundBox3D box = m_controller->GetModelBoundBox(static_cast<int>(models[0]->m_nId));
    const float* v = m_controller->m_printVolume;
    EXPECT_NEAR((box.m_ptMin.x + box.m_ptMax.x) / 2, (v[0] + v[3]) / 2, 1e-3);
    EXPECT_NEAR((box.m_ptMin.y + box.m_ptMax.y) / 2, (v[1] + v[4]) / 2, 1e-3);
    EXPECT_NEAR(box.m_ptMin.z, v[2], 1e-3);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 80.0, 1e-3) << "the cube's default edge";
}

TEST_F(PrimitiveModelsTest, ArrangingRecordsOneUndoGroup) {
    TModel* before = zq::test::AddPlacedCube(*m_controller, 20, 30, -50, 0, false);
    float placed[16];
    before->m_viewData->GetMatrix(placed);
    m_controller->m_autoArrange = true;
    Request(kPrimitiveSphere);
    m_controller->JoinBasicModelWorker();
    ASSERT_EQ(Models().size(), 2u);
    const auto& steps = m_controller->UndoHistory().Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), 1);
    int adds = 0, transforms = 0;
    for (const ModelUndoStep& r : steps) {
        adds += r.kind == BS_ADD;
        transforms += r.kind == BS_TRANSFORM && r.id == static_cast<int>(before->m_nId);
    }
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(transforms, 1);

    m_controller->Undo();
    platform::MainQueue::Pump();
    ASSERT_EQ(Models().size(), 1u) << "undo removes the new solid";
    float now[16];
    before->m_viewData->GetMatrix(now);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(now[i], placed[i]) << "and restores the others' placement";
}

TEST_F(PrimitiveModelsTest, SizesOfTheSelectedSolidChangeAsOneUndoStep) {
    TModel* cube = zq::test::AddPlacedCube(*m_controller, 20, 0, 0, 0, true);
    cube->m_observers.push_back(m_scene);
    m_controller->SetBasicModelParameter(10, 30, 50, 0);
    EXPECT_TRUE(zq::test::IsClosed(*cube->m_pMesh));
    CBoundBox3D box = cube->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 10.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.y - box.m_ptMin.y, 30.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 50.0, 1e-3);
    EXPECT_FLOAT_EQ(cube->m_fPrimitiveParams[2], 50.0f);
    ASSERT_EQ(m_controller->UndoHistory().Steps().size(), 1u);
    const ModelUndoStep& step = m_controller->UndoHistory().Steps().front();
    EXPECT_EQ(step.kind, BS_BASIC);
    EXPECT_FLOAT_EQ(step.primitive[0], 20.0f) << "the record keeps the sizes before the change";

    m_controller->Undo();
    box = cube->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 20.0, 1e-3) << "undo regenerates the old sizes";
    EXPECT_TRUE(zq::test::IsClosed(*cube->m_pMesh));
    cube->m_observers.clear();
}

TEST_F(PrimitiveModelsTest, ParameterChangesNeedOneSuitableSelection) {
    TModel* a = zq::test::AddPlacedCube(*m_controller, 20, 0, 0, 0, true);
    zq::test::AddPlacedCube(*m_controller, 20, 40, 0, 0, true);
    m_controller->SetBasicModelParameter(5, 5, 5, 0);
    EXPECT_FLOAT_EQ(a->m_fPrimitiveParams[0], 20.0f) << "two selected: nothing changes";
    EXPECT_TRUE(m_controller->UndoHistory().Empty());

    m_controller->SelectOnlyModel(static_cast<int>(a->m_nId));
    const int counter = m_controller->UndoHistory().StepCounter();
    m_controller->SetFontModelParameter(L"abc");
    EXPECT_FLOAT_EQ(a->m_fPrimitiveParams[0], 20.0f) << "a cube takes no text";
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    EXPECT_EQ(m_controller->UndoHistory().StepCounter(), counter + 1);

    // Sizes for a text solid would be read as its text: refused, the mesh stays.
    a->m_nPrimitiveType = kPrimitiveText;
    const int facets = a->m_pMesh->GetFacetCount();
    m_controller->SetBasicModelParameter(1, 2, 3, 4);
    EXPECT_EQ(a->m_pMesh->GetFacetCount(), facets);
    EXPECT_TRUE(m_controller->IsSelectedBasicModel());
    a->m_nKind = kModelFromFile;
    EXPECT_FALSE(m_controller->IsSelectedBasicModel());
}

TEST_F(PrimitiveModelsTest, AFailedGenerationLeavesNoModel) {
    Request(0);
    m_controller->JoinBasicModelWorker();
    EXPECT_TRUE(Models().empty());
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    EXPECT_EQ(m_controller->GetBusyFlag(), 0);
}

// Text solids take their fonts from the package's font folder, which the tests fill with a
// font of the test system under the package's names.
TEST_F(PrimitiveModelsTest, TextSolidWithThePackageFontsAndItsPopup) {
    namespace fs = std::filesystem;
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    zq::test::TempDataRoot root;
    fs::create_directories(root.path() / "NFonts");
    fs::copy_file(font, root.path() / "NFonts" / "Courier MonoThai.ttf");
    fs::copy_file(font, root.path() / "NFonts" / "Monaco_Yahei.ttf");
    platform::SetResourceFolder(root.path().string());
    ASSERT_EQ(RefillFontTable(), 2);

    Request(ModelController::MapBaseModelType(12));
    m_controller->JoinBasicModelWorker();
    std::vector<TModel*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    TModel* text = models[0];
    EXPECT_EQ(text->m_nPrimitiveType, kPrimitiveText);
    EXPECT_TRUE(zq::test::IsClosed(*text->m_pMesh));
    EXPECT_EQ(text->m_viewData->m_colour, 0xFF7F7FE6u);

    const std::wstring yahei = GetFontTable().at(L"Monaco_Yahei");
    const int before = text->m_pMesh->GetFacetCount();
    Scripts();
    m_controller->SetFontModelParameter(L"Hi;" + yahei);
    EXPECT_EQ(text->m_strPrimitiveText, L"Hi;" + yahei);
    EXPECT_NE(text->m_pMesh->GetFacetCount(), before);
    EXPECT_TRUE(zq::test::IsClosed(*text->m_pMesh));
    EXPECT_TRUE(Scripts().empty()) << "a text change does not refresh the popup";
    m_scene->UpdateBaseTypePopup(true);
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getBaseType('Hi;Monaco_Yahei','12','1');"});

    platform::SetResourceFolder("");
    SetFontTable({});
}

}  // namespace
