// A new user's first print job on a fresh data folder with the package's own data: the start
// copies the maker's materials into the data folder, a model file of each kind that other
// programs write (STL from openscad, OBJ and 3MF converted by assimp) is opened through the
// open panel, sliced with what the print page shows by default, previewed and saved as a task
// file that reads back. A part thinner than one layer is refused with its reason.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "model/reader_test_support.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "scene_test_env.h"
#include "slicer/sliced_models.h"
#include "support/file_text.h"
#include "toolpath/path_plan.h"
#include "toolpath/task_export.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

struct ModelKind {
    const char* name;
    const char* file;
    const char* assimpFormat;  // converted from openscad's STL by assimp; null: the STL itself
};

// One text member of the reply's result object.
std::string ResultText(const std::string& answer, const char* key) {
    const std::string head = "success:";
    if (answer.rfind(head, 0) != 0) return "<" + answer + ">";
    cJSON* root = cJSON_Parse(answer.c_str() + head.size());
    const cJSON* value =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), key);
    const std::string text = cJSON_IsString(value) ? value->valuestring : "<missing>";
    cJSON_Delete(root);
    return text;
}

// What the page's select holds after it is set to the reply's value: its options are 0, 1
// and 2; another value leaves it empty, and the page's "|| '0'" makes an empty reply 0.
std::string PageChoice(const std::string& answer, const char* key) {
    std::string value = ResultText(answer, key);
    if (value.empty()) value = "0";
    return value == "0" || value == "1" || value == "2" ? value : "";
}

// A fresh install: the package's resources, a data folder without material files.
class FreshInstallSlicing : public SceneHandlersTest {
protected:
    void SetUp() override {
        SceneHandlersTest::SetUp();
        m_previousResources = platform::ResourceFolder();
        platform::SetResourceFolder(ZQ_TEST_PACKAGE_RESOURCES);
        FreeSlicedModels();
        ResetExportState();
        // The suite shares one data root: start each test without material files.
        std::error_code ignored;
        fs::remove_all(fs::path(WStringToString(GetDBFolderPath())), ignored);
    }
    void TearDown() override {
        SliceMonitorThreadHandle.Join();
        SliceThreadHandle.Join();
        ModelController::instance()->JoinLoadWorker();
        FreeSlicedModels();
        ResetExportState();
        platform::SetResourceFolder(m_previousResources);
        SceneHandlersTest::TearDown();
    }

    // The start: the package's materials, then the printer record (none linked: the
    // built-in one).
    void StartProgram() {
        CPrintConfig* config = CPrintConfig::instance();
        int count = 0;
        ASSERT_EQ(config->LoadFilaMaterialDefs(count), 0);
        config->UpdatePrinterInformation(true);
    }

    // Opens the model file through the open panel.
    void Open(const fs::path& model) {
        m_panels->openAnswers.push_back(std::vector<std::wstring>{model.wstring()});
        Answers("async_call_function", Params({{"ID", "309"}}));
        ModelController::instance()->JoinLoadWorker();
        std::vector<int> ids;
        ModelController::instance()->GetModelIdList(ids);
        ASSERT_EQ(ids.size(), 1u);
    }

    // Slice, as the page's Slice button asks for it, and wait for the outcome: the preview's
    // time and weight or a dialog.
    void SliceAsThePageDoes() {
        ASSERT_EQ(Answer("async_print",
                         Params({{"printjobposition", "0"}, {"preview", "1"}, {"loopwidth_userset", ""}})),
                  Done());
        ASSERT_TRUE(platform::MainQueue::PumpUntil(
            [&] { return Shown("SYNC.getTimeAndWeight") || !m_dialogs->shown.empty(); },
            std::chrono::minutes(3)));
        SliceMonitorThreadHandle.Join();
        SliceThreadHandle.Join();
    }

    bool Shown(const std::string& prefix) const {
        for (const std::string& event : Events())
            if (event.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::string m_previousResources;
};

class PackageSlicing : public FreshInstallSlicing, public ::testing::WithParamInterface<ModelKind> {
protected:
    // The model file as another program writes it; empty when that program is missing.
    fs::path WriteModel(const ModelKind& kind) {
        const fs::path scad = m_root->path() / "part.scad";
        const fs::path stl = m_root->path() / "part.stl";
        std::ofstream(scad) << "cube([12, 12, 3]);";
        if (RunProgram({"openscad", "-o", stl.string(), scad.string()}) != 0) return {};
        if (kind.assimpFormat == nullptr) return stl;
        const fs::path converted = m_root->path() / kind.file;
        if (RunProgram({"assimp", "export", stl.string(), converted.string(),
                        std::string("-f") + kind.assimpFormat}) != 0 ||
            !fs::exists(converted))
            return {};
        return converted;
    }
};

TEST_P(PackageSlicing, AnOpenedModelSlicesWithThePagesDefaultsIntoATaskFile) {
    const fs::path model = WriteModel(GetParam());
    if (model.empty()) GTEST_SKIP() << "openscad or assimp cannot write " << GetParam().file;

    // The start: the materials, then the printer record (none linked: the built-in one).
    const fs::path db = WStringToString(GetDBFolderPath());
    ASSERT_FALSE(fs::exists(db / "vendor.fmd"));
    CPrintConfig* config = CPrintConfig::instance();
    int count = 0;
    ASSERT_EQ(config->LoadFilaMaterialDefs(count), 0);
    EXPECT_TRUE(ReadFileText(db / "vendor.fmd") ==
                ReadFileText(fs::path(ZQ_TEST_PACKAGE_RESOURCES) / "DB" / "vendor.fmd"))
        << "the data copy is the package's";
    EXPECT_EQ(count, config->VendorMaterialCount());
    config->UpdatePrinterInformation(true);

    ASSERT_NO_FATAL_FAILURE(Open(model));

    // The print page's defaults, sent back as the page sends them on Slice.
    const std::string shown = Answer("async_print_read_param");
    const std::string layers = ResultText(shown, "layer");
    const std::string layer = ResultText(shown, "dLayerThick");
    EXPECT_NE(layers, "0.00") << "the page offers the material's layer thicknesses";
    EXPECT_NE(("|" + layers + "|").find("|" + layer + "|"), std::string::npos) << shown;
    ASSERT_EQ(Answer("async_print_save_param", Params({{"nPrintQuality", PageChoice(shown, "nPrintQuality")},
                                                       {"dLayerThick", layer},
                                                       {"nFillStyle", PageChoice(shown, "nFillStyle")},
                                                       {"bSleep", "0"},
                                                       {"nozzle_offset", "0"}})),
              Done());

    ASSERT_NO_FATAL_FAILURE(SliceAsThePageDoes());
    EXPECT_TRUE(m_dialogs->shown.empty()) << "no slicing error";
    EXPECT_EQ(ModelController::instance()->m_sliceResult, 1);
    EXPECT_TRUE(Shown("SYNC.showPrint"));

    // Save task file.
    const fs::path task = m_root->path() / "part.tsk";
    m_panels->saveAnswers.push_back(task.wstring());
    Answers("async_call_function", Params({{"ID", "225"}}));
    ASSERT_TRUE(fs::exists(task));
    CPathPlan back;
    ASSERT_EQ(back.LoadTaskFile(task.string().c_str(), 0, nullptr, nullptr), 1);
    EXPECT_NEAR(back.m_TaskInfo.m_fLayerThick, std::stod(layer), 1e-4);
    EXPECT_NEAR(back.m_TaskInfo.m_fNozzleDiameter, 0.4, 1e-4);
    EXPECT_GE(back.m_TaskInfo.m_nLayerCount, static_cast<int>(3.0 / std::stod(layer)) - 2);
    EXPECT_GT(back.m_TaskInfo.m_fPrintTime, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PackageSlicing,
                         ::testing::Values(ModelKind{"Stl", "part.stl", nullptr},
                                           ModelKind{"Obj", "part.obj", "obj"},
                                           ModelKind{"ThreeMf", "part.3mf", "3mf"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A round disk of `thickness` mm (radius 10 mm, 64 sides) resting on z = 0, as binary STL.
void WriteDisk(const fs::path& path, double thickness) {
    constexpr int kSides = 64;
    struct Corner {
        float x, y, z;
    };
    std::vector<std::array<Corner, 3>> facets;
    auto at = [](int i, float z) {
        const double a = 2.0 * std::numbers::pi * i / kSides;
        return Corner{static_cast<float>(10.0 * std::cos(a)), static_cast<float>(10.0 * std::sin(a)), z};
    };
    const float top = static_cast<float>(thickness);
    const Corner low{0, 0, 0}, high{0, 0, top};
    for (int i = 0; i < kSides; ++i) {
        const int j = (i + 1) % kSides;
        facets.push_back({low, at(j, 0), at(i, 0)});
        facets.push_back({high, at(i, top), at(j, top)});
        facets.push_back({at(i, 0), at(j, 0), at(j, top)});
        facets.push_back({at(i, 0), at(j, top), at(i, top)});
    }
    std::ofstream out(path, std::ios::binary);
    const char header[80] = "disk";
    out.write(header, sizeof header);
    const auto count = static_cast<std::uint32_t>(facets.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& facet : facets) {
        const float normal[3] = {0, 0, 0};
        out.write(reinterpret_cast<const char*>(normal), sizeof normal);
        for (const Corner& c : facet) out.write(reinterpret_cast<const char*>(&c), sizeof c);
        const std::uint16_t attribute = 0;
        out.write(reinterpret_cast<const char*>(&attribute), 2);
    }
}

struct ThinPart {
    const char* name;
    double thickness;
    bool refused;
};

class ThinPartSlicing : public FreshInstallSlicing, public ::testing::WithParamInterface<ThinPart> {};

// At the fresh install's 0.2 mm layers and its "model is not solid" road, with "No raft"
// ticked (with a raft, a part no thicker than one layer is already refused as outside the
// build volume): a part thinner than one layer gives no layer and is refused in words; one
// of two layers still prints.
TEST_P(ThinPartSlicing, APartWithoutALayerIsRefusedWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const fs::path model = m_root->path() / "disk.stl";
    WriteDisk(model, GetParam().thickness);
    ASSERT_NO_FATAL_FAILURE(Open(model));
    const std::string shown = Answer("async_print_read_param");
    ASSERT_EQ(ResultText(shown, "dLayerThick"), "0.2") << shown;

    // The layer settings as the page shows them, sent back with "No raft" ticked.
    const std::string layerShown = Answer("async_layer_read_param");
    ASSERT_EQ(ResultText(layerShown, "bUnSolidModel"), "1") << layerShown;
    std::vector<std::pair<std::string, std::string>> layerParams;
    for (const char* key :
         {"nSurfAngle", "nSurfLayer", "nSupportLayer", "nSupportAngle", "nSupportInterval", "nSupportArea",
          "bStableSupport", "nHeaterOn", "bUnSolidModel", "bNoSupport", "bThinWall", "bPreheat", "bEasyPeel"})
        layerParams.emplace_back(key, ResultText(layerShown, key));
    layerParams.emplace_back("bNoRaft", "1");
    ASSERT_EQ(Answer("async_layer_save_param", Params(layerParams)), Done());

    ASSERT_NO_FATAL_FAILURE(SliceAsThePageDoes());
    std::vector<int> ids;
    ModelController::instance()->GetModelIdList(ids);
    ASSERT_EQ(ids.size(), 1u);
    const Model* part = ModelController::instance()->FindModel(ids[0]);
    ASSERT_NE(part, nullptr);
    if (GetParam().refused) {
        EXPECT_EQ(ModelController::instance()->m_sliceResult, kExportNothingSliced);
        ASSERT_EQ(m_dialogs->shown.size(), 1u);
        const ScriptedDialogs::Shown& dialog = m_dialogs->shown[0];
        const std::wstring reason = TranslateText(L"too thin to print at this layer thickness");
        EXPECT_NE(reason, L"too thin to print at this layer thickness") << "the text has its translation";
        EXPECT_NE((dialog.messageText + dialog.informativeText).find(reason), std::wstring::npos)
            << WStringToString(dialog.messageText) << " / " << WStringToString(dialog.informativeText);
        EXPECT_FALSE(Shown("SYNC.getTimeAndWeight")) << "no preview of an empty task";
        EXPECT_EQ(SlicedModels.GetCount(), 0) << "the empty model left the sliced list";
    } else {
        EXPECT_TRUE(m_dialogs->shown.empty()) << "no slicing error";
        EXPECT_EQ(ModelController::instance()->m_sliceResult, 1);
        EXPECT_TRUE(Shown("SYNC.getTimeAndWeight"));
        ASSERT_NE(part->m_pTask, nullptr);
        int modelLayers = 0;
        for (const auto& layer : part->m_pTask->m_Layers) modelLayers += layer->m_nMaterialIndex == 0 ? 1 : 0;
        EXPECT_GE(modelLayers, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, ThinPartSlicing,
                         ::testing::Values(ThinPart{"OneLayerThin", 0.2, true},
                                           ThinPart{"TwoLayersThick", 0.4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test
