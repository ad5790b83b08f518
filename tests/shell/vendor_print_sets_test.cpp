// Every printer model of the model table with the package's materials on a fresh data
// folder: for each nozzle the material offers the printer, each layer thickness the print page
// lists for that nozzle and each quality the page offers, the slicer attaches a print set of
// exactly that printer family, nozzle, layer and quality, and a small box sliced with it
// becomes a task file that reads back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_conversions.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "params/print_params.h"
#include "platform/bundle.h"
#include "printjob/print_config_fixture.h"
#include "scene/model_controller.h"
#include "shell/tools/vendor_materials.h"
#include "slicer/sliced_models.h"
#include "support/standing_box.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_set.h"
#include "toolpath/task_export.h"
#include "view/gl_sence.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPageQualities[] = {0, 1, 2};  // the print page's quality choices
constexpr float kBoxHeight = 1.2f;

// The system type codes of one model index, found through the program's own table.
std::vector<int> CodesOfModel(int modelIndex) {
    std::vector<int> codes;
    for (int code = 10000; code < 10300; ++code) {
        int index = -2;
        CPrintConfig::instance()->GetModelIndexOfType(code, index);
        if (index == modelIndex) codes.push_back(code);
    }
    return codes;
}

bool HasSecondNozzle(int familyCode) {
    for (const VendorPrinter& p : VendorPrinters())
        if (p.code == familyCode) return p.secondNozzle;
    return false;
}

// The layer text the page sends back: the list entry as the print-parameter reply formats it.
std::string PageLayerText(float layer) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(layer));
    return text;
}

class ModelPrintSets : public zq::test::PrintConfigFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_previousResources = platform::ResourceFolder();
        platform::SetResourceFolder(ZQ_TEST_PACKAGE_RESOURCES);
        int count = 0;
        ASSERT_EQ(m_config->LoadFilaMaterialDefs(count), 0);
        ASSERT_GT(count, 1) << "the package's materials";
        // No printer linked: the built-in printer record, as at the program's start.
        m_config->UpdatePrinterInformation(true);
        m_controller = ModelController::instance();
        m_controller->InitScene();
        DataManager::instance()->Clear();
        GLSence::instance()->ClearDrawList();
        GLSence::instance()->m_arrangeOnAdd = false;
        m_controller->ClearUndoHistory();
        FreeSlicedModels();
        ResetExportState();
        const float sizes[3] = {8.0f, 8.0f, kBoxHeight};
        m_box = zq::test::MakeStandingBox(-60, 60, sizes, GLSence::instance());
        ASSERT_TRUE(m_controller->RegisterModel(m_box));
        m_controller->SelectOnlyModel(static_cast<int>(m_box->m_nId));
    }
    void TearDown() override {
        FreeSlicedModels();
        ResetExportState();
        GLSence::instance()->ClearDrawList();
        DataManager::instance()->Clear();
        m_controller->ClearUndoHistory();
        platform::SetResourceFolder(m_previousResources);
        PrintConfigFixture::TearDown();
    }

    // The printer, its nozzle and loaded material, and the page's layer and quality stored
    // as the print page stores them.
    void Choose(int code, float nozzle, int materialId, const std::string& layer, int quality) {
        PrinterInfo r = m_config->PrinterInfoCopy();
        r.m_nSystemType = code;
        r.m_dNozzleDiameter = nozzle;
        r.m_nMaterialId = materialId;
        m_config->SetPrinterInfo(r);
        PrintParamRecord p;
        m_config->ReadPrintFromConfig(p);
        std::memset(p.dLayerThick, 0, sizeof p.dLayerThick);
        std::memcpy(p.dLayerThick, layer.data(), std::min(layer.size(), sizeof p.dLayerThick - 1));
        p.nPrintQuality = quality;
        ASSERT_EQ(m_config->SavePrintToConfig(p), 0);
    }

    // The print set the slicer attaches is the one asked for.
    void ExpectAttached(int code, float nozzle, float layer, int quality) {
        ASSERT_TRUE(PrintParams::instance()->ApplyPrintSetToModels());
        const VH_MAT_PRINTSET* set = m_box->m_pPrintSet;
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->p1, PrinterCodeFamily(code));
        EXPECT_NEAR(set->p2, nozzle, 1e-4);
        EXPECT_NEAR(set->p3, layer, 1e-4);
        EXPECT_EQ(set->p4, quality);
    }

    // Slices the box with the attached print set and writes and reads back its task file.
    void ExpectTaskFile(float layer, const std::string& name) {
        SliceParam param;
        LoopWidthChoices choices;
        PrintParams::instance()->GetSliceParam(param, choices, 0, 0, 0.0);
        PrintParams::instance()->SetModelsSliceParam(param);
        SliceJobProgress progress;
        CBoundBox2D plate(CPoint2D(-1000, -1000), CPoint2D(1000, 1000));
        m_controller->SliceSelectedModels(&progress, plate, false);
        ASSERT_EQ(m_controller->m_sliceResult, 1);
        ASSERT_NE(m_box->m_pTask, nullptr);
        const fs::path file = m_root.path() / (name + ".tsk");
        ASSERT_EQ(m_box->m_pTask->SaveToFile(file.string().c_str(), 0, 104), 1);
        CPathPlan back;
        ASSERT_EQ(back.LoadTaskFile(file.string().c_str(), 0, nullptr, nullptr), 1);
        EXPECT_NEAR(back.m_TaskInfo.m_fLayerThick, layer, 1e-4);
        EXPECT_GE(back.m_TaskInfo.m_nLayerCount, static_cast<int>(kBoxHeight / layer) - 2);
        EXPECT_GT(back.m_TaskInfo.m_fPrintTime, 0.0f);
        fs::remove(file);
    }

    std::string m_previousResources;
    ModelController* m_controller = nullptr;
    TModel* m_box = nullptr;
};

TEST_P(ModelPrintSets, EveryNozzleLayerAndQualityHasAPrintSetThatSlices) {
    const std::vector<int> codes = CodesOfModel(GetParam());
    ASSERT_FALSE(codes.empty());
    const std::vector<CPrintMaterial> materials = m_config->MaterialsCopy();
    // The page works with the current material: the first one while the printer names none.
    const CPrintMaterial current = *m_config->GetCurMaterial();
    EXPECT_EQ(current.b1, materials.front().b1);
    for (const int code : codes) {
        SCOPED_TRACE("printer code " + std::to_string(code));
        const int family = PrinterCodeFamily(code);
        for (CPrintMaterial material : materials) {
            SCOPED_TRACE(material.b2);
            const bool support = std::strcmp(material.b2, "PVA") == 0;
            if (support && !HasSecondNozzle(family)) {
                EXPECT_EQ(material.ResolvePrinterCode(code), -1)
                    << "a support material without a second nozzle";
                continue;
            }
            EXPECT_EQ(material.ResolvePrinterCode(code), family) << "the printer's own print sets";
            std::vector<float> nozzles;
            material.GetNozzleDiameters(code, nozzles);
            ASSERT_EQ(nozzles.size(), 4u);
            EXPECT_NEAR(nozzles[1], 0.4f, 1e-4) << "the nozzle the printers come with";
            for (const float nozzle : nozzles) {
                // The page's layer list for the nozzle (the print-parameter reply).
                std::vector<float> layers;
                material.GetLayerThicknesses(code, layers, nozzle);
                ASSERT_GE(layers.size(), 3u) << nozzle;
                for (const float layer : layers) {
                    const std::string text = PageLayerText(layer);
                    for (const int quality : kPageQualities) {
                        SCOPED_TRACE(PageLayerText(nozzle) + " mm nozzle, " + text + " mm, quality " +
                                     std::to_string(quality));
                        std::vector<int> offered;
                        material.GetQualities(code, offered, nozzle, layer);
                        EXPECT_EQ(offered, (std::vector<int>{0, 1, 2}));
                        Choose(code, nozzle, material.b1, text, quality);
                        ExpectAttached(code, nozzle, layer, quality);
                        if (HasFatalFailure()) return;
                        // Sliced for the printer's first code with the page's material, and with
                        // every other material at normal quality.
                        const bool slice =
                            code == codes.front() && (material.b1 == current.b1 || quality == 0);
                        if (slice) ExpectTaskFile(layer, std::to_string(code) + "_" + material.b2);
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ModelTable, ModelPrintSets, ::testing::Range(0, 15),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

// A printer whose code the table does not know slices with the print sets for any printer.
TEST_F(ModelPrintSets, AnUnknownPrinterTakesThePrintSetsForAnyPrinter) {
    Choose(10121, 0.4f, m_config->MaterialsCopy().front().b1, "0.2", 0);
    ASSERT_TRUE(PrintParams::instance()->ApplyPrintSetToModels());
    ASSERT_NE(m_box->m_pPrintSet, nullptr);
    EXPECT_EQ(m_box->m_pPrintSet->p1, -1);
    ExpectTaskFile(0.2f, "unknown");
}

}  // namespace
