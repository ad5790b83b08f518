/*
 * Checks the popup calls that the scene sends to its page, comparing the script strings the
 * recording page took down. A test registers models, sets mode flags directly on the scene or its
 * gizmo, calls one update and reads Scripts(). Reading also empties the record, so an expected
 * list covers just what was sent since the previous read, and a read whose result is dropped
 * serves to discard earlier calls. The page texts are built from the models' fields, the selection
 * flags and the font table, which a test fills in by hand. The last test leaves the scene out and
 * fills the font table from files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "scene/model_controller.h"
#include "support/scene_models.h"
#include "view/font_table.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// The popups of the scene against a recording main page; no GL is needed.
class ScenePopupsTest : public zq::test::ScenePageTest {
protected:
    // These modes decide whether a popup is sent: the clip plane hides the model information, the
    // layer preview holds the primitive popup, and the scale popup needs scale mode. They start
    // switched off, so a test turns on just what it is about. The empty font table keeps font
    // names out of the texts until a case supplies them.
    void SetUp() override {
        ScenePageTest::SetUp();
        m_scene->m_showModelInfo = false;
        m_scene->m_layerPreviewMode = m_scene->m_supportEditMode = m_scene->m_alignToBaseMode = false;
        m_scene->Gizmo()->m_clipMode = m_scene->Gizmo()->m_planeMode = false;
        m_scene->Gizmo()->m_scaleMode = false;
        SetFontTable({});
    }
    // The font table is shared beyond this object, so names a case put there must not reach the
    // next test.
    void TearDown() override {
        ScenePageTest::TearDown();
        SetFontTable({});
    }

    // A 20 x 20 x 20 cube with its lowest corner moved to (x, y, z), registered, not observed.
    TModel* AddCube(float x, float y, float z, bool selected) {
        return zq::test::AddPlacedCube(*m_controller, 20, x, y, z, selected);
    }
    // Fills in by hand the fields that make the model a text primitive, without building a mesh,
    // and marks it selected before registering it. A failed registration is reported with
    // EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
    TModel* AddTextSolid(const std::wstring& parameter) {
        auto* model = new TModel();
        model->m_nKind = kModelPrimitive;
        model->m_nPrimitiveType = kPrimitiveText;
        model->m_strPrimitiveText = parameter;
        model->m_viewData->m_selected = 1;
        EXPECT_TRUE(m_controller->RegisterModel(model));
        return model;
    }
};

TEST_F(ScenePopupsTest, ModelInformationTextAndEncodedName) {
    TModel* cube = AddCube(10, -30, 0, true);
    // The accented letter is U+00E9, in UTF-8 the bytes C3 A9, so the page receives %C3%A9 for it
    // and %20 for a space.
    cube->m_strFileName = L"my cube \u00e9.stl";
    const CBoundBox3D box = m_controller->GetModelBoundBox(static_cast<int>(cube->m_nId));
    const double size = box.m_ptMax.x - box.m_ptMin.x;
    ASSERT_NEAR(size, 20.0, 1e-4);
    // Volume and facet count are set by hand, so the expected text does not hang on how they are
    // computed: 8000 cubic millimetres / 1000 = 8.000 cm3.
    cube->m_dVolume = 8000.0;
    cube->m_nFacetNum = 12;

    m_scene->PushModelInfo(static_cast<int>(cube->m_nId), true);
    const std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // Coordinates are padded on the right to eight characters before the separator, so 0.000 gets
    // three spaces and -30.000 one. The box starts at (10, -30, 0) and is 20 long on each axis,
    // which puts its far corner at (30, -10, 20).
    EXPECT_EQ(scripts[0],
              "Popup.showModelInfo('Filepath: |FAKE NAME|Size: |  20.000   X 20.000   X 20.000  "
              "|Min-Size: |( 10.000   , -30.000  , 0.000   )|Max-Size: |( 30.000   , -10.000  , 20.000  )"
              "|Volume: |8.000  cm3|Facet Number: |12','my%20cube%20%C3%A9.stl','5');");
    EXPECT_EQ(m_scene->m_volumeText, L"8.000  cm3");
    EXPECT_EQ(m_scene->m_facetText, L"12");
    EXPECT_EQ(m_scene->m_infoLabels[5], L"Facet Number: ");
}

struct VolumeCase {
    double cubicMillimetres;
    const wchar_t* text;
};

class VolumeText : public ScenePopupsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeText, SwitchesToCubicMetresPastElevenCharacters) {
    TModel* cube = AddCube(0, 0, 0, true);
    cube->m_dVolume = GetParam().cubicMillimetres;
    m_scene->PushModelInfo(static_cast<int>(cube->m_nId), true);
    EXPECT_EQ(m_scene->m_volumeText, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeText,
                         ::testing::Values(VolumeCase{2e9, L"2.000  m3"}, VolumeCase{1000.0, L"1.000  cm3"},
                                           VolumeCase{1e8, L"100000.000 cm3"},
                                           VolumeCase{999999999.0, L"999999.999 cm3"}));

// Takes the conditions one after the other: the shown flag or the force argument, the clip plane,
// a known id, and a selection. The order matters, since a step starts from the flags the previous
// one left.
TEST_F(ScenePopupsTest, ModelInformationOnlyWhenShownOrForced) {
    TModel* cube = AddCube(0, 0, 0, true);
    const int id = static_cast<int>(cube->m_nId);
    m_scene->PushModelInfo(id, false);
    EXPECT_TRUE(Scripts().empty());
    m_scene->m_showModelInfo = true;
    m_scene->RefreshModelInfo();
    EXPECT_EQ(Scripts().size(), 1u);
    m_scene->Gizmo()->m_clipMode = true;
    m_scene->PushModelInfo(id, true);
    EXPECT_TRUE(Scripts().empty()) << "the clip plane hides the popup";
    m_scene->Gizmo()->m_clipMode = false;
    m_scene->PushModelInfo(id + 1000, true);
    EXPECT_TRUE(Scripts().empty()) << "unknown model";

    m_scene->ShowModelInfo(false);
    EXPECT_FALSE(m_scene->m_showModelInfo);
    EXPECT_TRUE(Scripts().empty());
    m_scene->ShowModelInfo(true);
    EXPECT_TRUE(m_scene->m_showModelInfo);
    EXPECT_EQ(Scripts().size(), 1u);
    // The shown flag is still true from the step before, so finding it false afterwards proves
    // that the call itself turned it off.
    cube->m_viewData->m_selected = 0;
    m_scene->ShowModelInfo(true);
    EXPECT_FALSE(m_scene->m_showModelInfo) << "nothing selected";
    EXPECT_TRUE(Scripts().empty());
}

TEST_F(ScenePopupsTest, ModelNoticesRefreshAShownPopup) {
    TModel* cube = AddCube(0, 0, 0, true);
    // AddCube leaves the model unobserved, so the scene is attached here by hand, and detached at
    // the end so that the model stops reporting to it.
    cube->m_observers.push_back(m_scene);
    cube->ChangeKind = kChangeChanged;
    // The popup only while it is shown; the page's model line with every notice.
    cube->Notify();
    std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // rfind with start position 0 can match at the beginning only, which makes this a test for the
    // prefix.
    EXPECT_EQ(scripts[0].rfind("SYNC.modelInfo(", 0), 0u);
    m_scene->m_showModelInfo = true;
    cube->Notify();
    scripts = Scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].rfind("Popup.showModelInfo(", 0), 0u);
    EXPECT_EQ(scripts[1].rfind("SYNC.modelInfo(", 0), 0u);
    cube->m_observers.clear();
}

TEST_F(ScenePopupsTest, PrimitiveParametersOfOneSelectedPrimitive) {
    TModel* cube = AddCube(0, 0, 0, true);
    // The third of these shows the number format: six significant digits, 0.333333, while 12.5 and
    // 30 come without trailing zeros.
    const float sizes[4] = {12.5f, 30.0f, 1.0f / 3.0f, 0.0f};
    std::copy(sizes, sizes + 4, cube->m_fPrimitiveParams);
    m_scene->UpdateBaseTypePopup(true);
    m_scene->UpdateBaseTypePopup(false);
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Popup.getBaseType('12.5,30,0.333333,0','1','1');",
                                                   "Popup.getBaseType('12.5,30,0.333333,0','1','0');"}));

    // With two primitives selected there is no single set of sizes to show, so the call goes out
    // with empty arguments and clears the page's popup.
    AddCube(50, 0, 0, true);
    m_scene->UpdateBaseTypePopup(true);
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getBaseType('','','');"}) << "two selected";

    // The preview differs from an ambiguous selection: nothing is sent, not even the empty
    // arguments.
    m_scene->m_layerPreviewMode = true;
    m_scene->UpdateBaseTypePopup(true);
    EXPECT_TRUE(Scripts().empty());
}

TEST_F(ScenePopupsTest, NonPrimitiveSelectionSendsEmptyArguments) {
    TModel* cube = AddCube(0, 0, 0, true);
    cube->m_nKind = kModelFromFile;
    m_scene->UpdateBaseTypePopup(true);
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getBaseType('','','');"});
}

// The popup is held while the preview is on; a model opened meanwhile takes the selection,
// and leaving the preview must not leave the earlier solid's sizes on the page to apply.
TEST_F(ScenePopupsTest, LeavingThePreviewShowsTheSelectionAsItIsNow) {
    TModel* solid = AddCube(0, 0, 0, true);
    m_scene->UpdateBaseTypePopup(false);
    // Drops the call made for the solid, so what is found further down was sent after the preview
    // began.
    Scripts();
    m_scene->m_layerPreviewMode = true;
    solid->m_viewData->m_selected = 0;
    AddCube(50, 0, 0, true)->m_nKind = kModelFromFile;
    m_scene->UpdateBaseTypePopup(false);
    EXPECT_TRUE(Scripts().empty());
    m_scene->ExitLayerPreview();
    const std::vector<std::string> scripts = Scripts();
    // Searches the whole list because leaving the preview may send other calls as well.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Popup.getBaseType('','','');"), scripts.end());
}

// One text solid: its stored parameter, normally the text, a semicolon and the font's path;
// whether a font table is set; and the first argument the page should get.
struct FontCase {
    const wchar_t* parameter;
    bool table;
    const char* shown;
};

class TextSolidPopup : public ScenePopupsTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(TextSolidPopup, ShowsTheFontByName) {
    if (GetParam().table) SetFontTable({{L"Alpha", L"/f/Alpha.ttf"}, {L"Beta", L"/f/Beta.ttf"}});
    AddTextSolid(GetParam().parameter);
    m_scene->UpdateBaseTypePopup(false);
    EXPECT_EQ(Scripts(), std::vector<std::string>{std::string("Popup.getBaseType('") + GetParam().shown +
                                                  "','12','0');"});
}

// The part after the last semicolon is looked up as a path and replaced by the font's name:
// /f/Beta.ttf becomes Beta. A path the table lacks is passed on unchanged, and with no table a
// missing font leaves the bare semicolon.
INSTANTIATE_TEST_SUITE_P(Fonts, TextSolidPopup,
                         ::testing::Values(FontCase{L"Hello;/f/Beta.ttf", true, "Hello;Beta"},
                                           FontCase{L"Hello", true, "Hello;Alpha"},  // no ";": the first font
                                           FontCase{L"a;b;/f/Alpha.ttf", true,
                                                    "a;b;Alpha"},  // the last ";" splits
                                           FontCase{L"Hi;/other/x.ttf", true, "Hi;/other/x.ttf"},
                                           FontCase{L"Hello", false, "Hello;"},
                                           // A user's quote and backslash cannot end the page's string.
                                           FontCase{L"it's \\ me');alert(1);//;/f/Beta.ttf", true,
                                                    "it\\'s \\\\ me\\');alert(1);//;Beta"}));

// The two selected cubes cover x 0 to 60, y 0 to 30 and z 0 to 25, hence 60, 30 and 25. Counting
// the unselected cube would stretch x to 120.
TEST_F(ScenePopupsTest, ScalePopupSizesTheSelection) {
    AddCube(0, 0, 0, true);
    AddCube(40, 10, 5, true);
    AddCube(100, 100, 0, false);
    m_scene->UpdateScalePopup();
    EXPECT_TRUE(Scripts().empty()) << "only while the scale handles are shown";
    m_scene->Gizmo()->m_scaleMode = true;
    m_scene->UpdateScalePopup();
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getScaleValue('60.000','30.000','25.000');"});
    EXPECT_FLOAT_EQ(m_scene->m_selectionSize[0], 60.0f);
    EXPECT_FLOAT_EQ(m_scene->m_selectionSize[2], 25.0f);

    m_controller->ClearSelection();
    m_scene->UpdateScalePopup();
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Popup.getScaleValue('0.000','0.000','0.000');"});
    EXPECT_EQ(m_scene->m_selectionSize[1], 0.0f);
}

TEST_F(ScenePopupsTest, RemoveFromDrawListTakesTheFirstEntryOnly) {
    TModel* a = AddCube(0, 0, 0, false);
    TModel* b = AddCube(30, 0, 0, false);
    // Announcing a twice gives the list a, b, a. The scene observes a model just for its one
    // notice, so nothing else changes the list.
    for (TModel* m : {a, b, a}) {
        m->m_observers.push_back(m_scene);
        m->ChangeKind = kChangeAddedInPlace;
        m->Notify();
        m->m_observers.clear();
    }
    m_scene->RemoveFromDrawList(a->m_viewData->m_id);
    EXPECT_EQ(m_scene->DrawListSnapshot(), (std::vector<ViewData*>{b->m_viewData, a->m_viewData}));
    m_scene->RemoveFromDrawList(123456);
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 2u);
    // The list holds plain pointers to the models' view data, so it is emptied while the models
    // still exist.
    m_scene->ClearDrawList();
}

}  // namespace

namespace {

TEST(FontTable, RefillsFromThePackageFonts) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "zq_font_table_test";
    fs::remove_all(root);
    fs::create_directories(root / "NFonts");
    // A single letter is no valid font, yet both .ttf files are expected in the table: the file
    // name decides, with the extension matched in either case and notes.txt passed over.
    for (const char* name : {"Zeta.ttf", "Alpha.TTF", "notes.txt"})
        std::ofstream(root / "NFonts" / name) << "x";
    platform::SetResourceFolder(root.string() + "/");
    SetFontTable({{L"Old", L"/old.ttf"}});
    EXPECT_EQ(RefillFontTable(), 2);
    const FontTableMap table = GetFontTable();
    ASSERT_EQ(table.size(), 2u);
    // Zeta was written first, but the table is ordered by name. The key is the file name without
    // its extension, and the earlier entry Old is gone.
    EXPECT_EQ(table.begin()->first, L"Alpha");
    EXPECT_EQ(table.begin()->second, (root / "NFonts" / "Alpha.TTF").wstring());
    EXPECT_EQ(table.at(L"Zeta"), (root / "NFonts" / "Zeta.ttf").wstring());
    platform::SetResourceFolder("");
    fs::remove_all(root);
    SetFontTable({});
}

}  // namespace
