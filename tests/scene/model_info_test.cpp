/*
 * Checks the text about a model that goes to the page: the panel script with its measures and the
 * popup text of a sliced model. The tests put a cube on the plate, write measures or task fields
 * straight into it, call the controller and compare the scripts that reach the page. Because the
 * fields are set by hand, the expected text depends on formatting and not on mesh calculations.
 * One test goes through the scene instead, where a model's Notify must lead to the push. The
 * fixed-size name fields are filled byte by byte to test how cut characters are dropped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "support/scene_models.h"
#include "toolpath/path_plan.h"
#include "view/gl_sence.h"

namespace {

class ModelInfoTest : public zq::test::ScenePageTest {
protected:
    // A 20 mm cube with its lowest corner at (x, y, z), selected and registered.
    TModel* AddCube(float x, float y, float z) {
        return zq::test::AddPlacedCube(*m_controller, 20, x, y, z, true);
    }
    // Writes UTF-16 with the low byte first, whatever the host's byte order. The bound 2 * i + 1
    // keeps both bytes of a unit inside the field, so a long name is cut between units, possibly
    // in the middle of a surrogate pair.
    static void PutUserName(TaskInfo& info, const std::u16string& name) {
        std::memset(info.m_UserName, 0, sizeof info.m_UserName);
        for (size_t i = 0; i < name.size() && 2 * i + 1 < sizeof info.m_UserName; ++i) {
            info.m_UserName[2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
            info.m_UserName[2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
        }
    }
};

TEST_F(ModelInfoTest, PanelScriptHasTheSixteenEntries) {
    TModel* cube = AddCube(0, -20, 0);
    cube->m_strFileName = L"/home/u/a b.stl";
    cube->m_dVolume = 8000.0;
    cube->m_dArea = 2400.0;
    cube->m_nFacetNum = 12;
    cube->m_nVertexNum = 8;
    cube->m_viewData->m_baseColour = kInitialDefaultModelColour;
    m_controller->SendModelInfoToPage();
    // Numbers are padded with blanks: maxima and sizes to 8 characters, minima to 9. 8000 mm3
    // becomes 8.000 cm3 and 2400 mm2 becomes 24.000 cm2; the blank in the file name is escaped as
    // %20.
    EXPECT_EQ(Scripts(),
              std::vector<std::string>{
                  "SYNC.modelInfo({'name':'/home/u/a%20b.stl','maxPosx':'20.000  ','maxPosy':'0.000   ',"
                  "'maxPosz':'20.000  ','minPosx':'0.000    ','minPosy':'-20.000  ','minPosz':'0.000    ',"
                  "'Sizex':'20.000  ','Sizey':'20.000  ','Sizez':'20.000  ','volume':'8.000    cm3',"
                  "'area':'24.000   cm2','facetNum':'12','vetexNum':'8','unit':'mm',"
                  "'modelcolor':'51,204,255'});"});
}

struct MeasureCase {
    double volume;
    double area;
    const char* volumeText;
    const char* areaText;
};

class PanelMeasures : public ModelInfoTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(PanelMeasures, LargeUnitPastElevenCharacters) {
    TModel* cube = AddCube(0, 0, 0);
    cube->m_dVolume = GetParam().volume;
    cube->m_dArea = GetParam().area;
    // The unit changes the label alone: the 20 mm cube must still be reported with 20.000 as its
    // highest x.
    cube->m_nUnit = 2;
    m_controller->SendModelInfoToPage();
    const std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(std::string("'volume':'") + GetParam().volumeText + "'"), std::string::npos)
        << scripts[0];
    EXPECT_NE(scripts[0].find(std::string("'area':'") + GetParam().areaText + "'"), std::string::npos);
    EXPECT_NE(scripts[0].find("'unit':'inch'"), std::string::npos);
    EXPECT_NE(scripts[0].find("'maxPosx':'20.000  '"), std::string::npos) << "positions stay millimetres";
}

// 12345678900 mm3 would be 12345678.900 in cm3, 12 characters, so it is given as 12.346 m3.
// 9999999999 mm3 gives 9999999.999, exactly 11 characters, and stays in cm3. Areas follow the same
// rule with a divisor of 100.
INSTANTIATE_TEST_SUITE_P(
    Measures, PanelMeasures,
    ::testing::Values(MeasureCase{12345678900.0, 12345678900.0, "12.346   m3", "12345.679 m2"},
                      MeasureCase{8000.0, 100.0, "8.000    cm3", "1.000    cm2"},
                      MeasureCase{9999999999.0, 999999999.0, "9999999.999 cm3", "9999999.990 cm2"}));

TEST_F(ModelInfoTest, NothingWithoutASelectedModel) {
    TModel* cube = AddCube(0, 0, 0);
    cube->m_viewData->m_selected = 0;
    m_controller->SendModelInfoToPage();
    EXPECT_TRUE(Scripts().empty());
}

// The page's model line follows the model now selected: a second model that is added and
// selected, and a change of the selected one, each push its own measures; a model on its way
// out pushes nothing.
TEST_F(ModelInfoTest, EveryChangeOfAModelPushesTheSelectedModelsMeasures) {
    TModel* first = AddCube(0, 0, 0);
    first->m_strFileName = L"/m/first.stl";
    TModel* second = zq::test::AddPlacedCube(*m_controller, 30, 50, 0, 0, false);
    second->m_strFileName = L"/m/second part.stl";
    first->m_observers.push_back(m_scene);
    second->m_observers.push_back(m_scene);
    // The push to the page must come even with this flag off.
    m_scene->m_showModelInfo = false;
    Scripts();

    first->m_viewData->m_selected = 0;
    second->m_viewData->m_selected = 1;
    second->ChangeKind = kChangeChanged;
    second->Notify();
    std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].rfind("SYNC.modelInfo({'name':'/m/second%20part.stl',", 0), 0u) << scripts[0];
    EXPECT_NE(scripts[0].find("'Sizex':'30.000  '"), std::string::npos) << scripts[0];

    float m[16];
    second->m_viewData->GetMatrix(m);
    m[0] = m[5] = m[10] = 2.0f;
    second->m_viewData->SetMatrix(m);
    // The matrix was set directly, so the stored bounds have to be refreshed before Notify; the
    // size then goes from 30 to 60.
    m_controller->UpdateModelBounds(second);
    second->Notify();
    scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find("'Sizex':'60.000  '"), std::string::npos)
        << "the measures of now: " << scripts[0];

    second->ChangeKind = kChangeRemoved;
    second->Notify();
    EXPECT_TRUE(Scripts().empty());
    // Takes the scene off both models, so that no later Notify from them reaches it.
    first->m_observers.clear();
    second->m_observers.clear();
}

TEST_F(ModelInfoTest, TaskTextOfASlicedModel) {
    TModel* cube = AddCube(0, 0, 0);
    cube->m_strFileName = L"/t/part 1.stl";
    std::wstring info = L"kept", path = L"kept";
    // Without a task the call returns 0 and leaves both outputs as they were; the "kept" texts
    // would show any write.
    EXPECT_EQ(m_controller->GetModelInfoText(cube, info, path), 0);
    EXPECT_EQ(info, L"kept");
    EXPECT_EQ(path, L"kept");
    m_controller->ShowModelInfo(static_cast<int>(cube->m_nId));
    EXPECT_TRUE(Scripts().empty()) << "no task, no popup";

    cube->m_pTask = new CPathPlan;
    TaskInfo& task = cube->m_pTask->m_TaskInfo;
    PutUserName(task, u"Ann \u00e9");
    task.m_PrinterModels = {10001, 10007};
    task.m_fNozzleDiameter = 0.4f;
    task.m_fLayerThick = 0.2f;
    // 3725 s are 1 h, 2 min and 5 s; the text drops the seconds and shows 1h 2m.
    task.m_fPrintTime = 3725.0f;
    // Minimum and maximum in turn for each axis: 21 - 1 = 20, 5 - (-5) = 10 and 12.5 - 0 = 12.5 in
    // the size text.
    const float bounds[6] = {1, 21, -5, 5, 0, 12.5f};
    std::copy(bounds, bounds + 6, task.m_fBounds);
    MaterialRecord pla;
    pla.SetName("PLA");
    task.AddMaterial(pla, 10.25f);
    // The same material again is added to its first entry and not listed twice. The sum 12.25 g is
    // exact in binary and prints as 12.2, since the tie goes to the even digit.
    task.AddMaterial(pla, 2.0f);

    std::string first, second;
    // The names are asked from the configuration, so the expected text holds whatever it calls
    // these printers.
    CPrintConfig::instance()->GetModelDisplayNameOfType(10001, first);
    CPrintConfig::instance()->GetModelDisplayNameOfType(10007, second);
    ASSERT_EQ(m_controller->GetModelInfoText(cube, info, path), 1);
    EXPECT_EQ(path, L"/t/part%201.stl");
    EXPECT_EQ(info,
              L"TSKFileName: |FAKE NAME|TSKUserName: |Ann \u00e9|TSKTypeName: |" + StringToWString(first) +
                  L" / " + StringToWString(second) +
                  L"|TSKDIAMTER: |0.40     mm|TSKTHICK: |0.20     mm"
                  L"|TSKSIZE: |20.00    X 10.00    X 12.50    (mm)|TSKMATERIAL: | PLA ( 12.2 g,   1h  2m )");
    m_controller->ShowModelInfo(static_cast<int>(cube->m_nId));
    const std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].rfind("Popup.showModelInfo('TSKFileName: |FAKE NAME|", 0), 0u);
    EXPECT_NE(scripts[0].find("','/t/part%201.stl','5');"), std::string::npos);
}

TEST_F(ModelInfoTest, NamesInFixedFieldsAreCutOnCharacters) {
    TModel* cube = AddCube(0, 0, 0);
    cube->m_pTask = new CPathPlan;
    TaskInfo& task = cube->m_pTask->m_TaskInfo;
    // 31 letters and a pair cut by the field's end: the half pair goes, the letters stay.
    std::u16string name(31, u'a');
    // The pair takes units 31 and 32, but the field has room for units 0 to 31, so just its first
    // half is stored.
    name += u"\U0001F600";
    PutUserName(task, name);
    MaterialRecord material;
    // 22 letters and a three-byte character cut after its first byte by the 24-byte field.
    std::memset(material.m_szName, 'm', 22);
    material.m_szName[22] = static_cast<char>(0xE4);
    // Bytes 22 and 23 fill the field to its end, so no zero ends the name and reading must stop at
    // the field's size.
    material.m_szName[23] = static_cast<char>(0xB8);
    task.AddMaterial(material, 1.0f);
    std::wstring info, path;
    ASSERT_EQ(m_controller->GetModelInfoText(cube, info, path), 1);
    EXPECT_NE(info.find(L"|TSKUserName: |" + std::wstring(31, L'a') + L"|"), std::wstring::npos);
    EXPECT_NE(info.find(L"| " + std::wstring(22, L'm') + L" ( 1.0 g,"), std::wstring::npos);
}

}  // namespace
