/*
 * Checks how PrintParams combines the stored page records, the material's print set and the
 * printer record into the slice block, the printer's value array and the model's print record. The
 * fixture puts a printer and a material with the same number into the configuration, tests store
 * their records there, and Assemble or SetAdhesion then reads them back. Records and materials
 * therefore have to be in place before the call. PrintParams and CPrintModel are shared between
 * tests, so hooks, height texts and marks are reset around their use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "params/print_params.h"
#include "params/slice_param_records.h"
#include "printjob/print_config.h"
#include "printjob/print_config_fixture.h"
#include "printjob/print_model.h"
#include "toolpath/print_set.h"

namespace {

using zq::test::PrintConfigFixture;

constexpr int kPrinterType = 10105;

VH_MAT_PRINTSET PrintSetFor(float layer, float loopWidth = 0.5f) {
    VH_MAT_PRINTSET p;
    InitPrintSet(p);
    p.p1 = PrinterCodeFamily(kPrinterType);
    p.p2 = 0.4f;
    p.p3 = layer;
    p.p4 = 0;
    p.p11[0] = loopWidth;
    p.p11[1] = 0.45f;
    p.p11[2] = 0.6f;
    p.p12[0] = 40.0f;
    p.p12[1] = 50.0f;
    p.p12[2] = 60.0f;
    p.p13[0] = 0.04f;
    p.p13[1] = 0.05f;
    p.p13[2] = 0.06f;
    p.p10 = 50;
    p.p20 = 0.8f;
    p.p26 = 2;
    return p;
}

class SliceParamAssembly : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        PrinterInfo r;
        std::strcpy(r.m_strSystemSN, "SN22");
        r.m_nSystemType = kPrinterType;
        r.m_dNozzleDiameter = 0.4;
        // UseMaterial sets b1 to the same 5, which is how the printer's material is found in the
        // list.
        r.m_nMaterialId = 5;
        m_config->SetPrinterInfo(r);
        // The texts live in the shared PrintParams object and would give later tests pause layers
        // they do not expect.
        PrintParams::instance()->heightTexts.clear();
    }

    void UseMaterial(std::vector<VH_MAT_PRINTSET> sets, float density = 1.1f) {
        CPrintMaterial m;
        m.b1 = 5;
        m.b8 = density;
        for (const VH_MAT_PRINTSET& s : sets) m.AddPrintSet(s, nullptr);
        m_config->SetMaterials({m});
    }

    // The thickness is stored as text, as the page keeps it, so tests can also pass texts that are
    // not usable numbers.
    void StoreLayerText(const char* text, int fillStyle = 4) {
        PrintParamRecord r;
        std::strcpy(r.dLayerThick, text);
        r.nFillStyle = fillStyle;
        ASSERT_EQ(0, m_config->SavePrintToConfig(r));
    }

    // Starts from the default layer record, so only the two flags differ from a fresh setup.
    void StoreLayerFlags(std::uint8_t noSupport, std::uint8_t easyPeel) {
        LayerParamRecord r;
        m_config->GetDefaultLayerParam(r);
        r.bNoSupport = noSupport;
        r.bEasyPeel = easyPeel;
        ASSERT_EQ(0, m_config->SaveLayerToConfig(r));
    }

    // Besides returning the block, the call fills choices and writes the printer's value array,
    // which tests read afterwards through PrinterInfoCopy.
    SliceParam Assemble(int append = 0, int userWidth = 0, double width = 0.0) {
        SliceParam s;
        PrintParams::instance()->GetSliceParam(s, choices, append, userWidth, width);
        return s;
    }

    LoopWidthChoices choices;
};

TEST_F(SliceParamAssembly, BlockFromTheStoredRecordsAndThePrintSet) {
    UseMaterial({PrintSetFor(0.2f)});
    StoreLayerText("0.2");
    const SliceParam s = Assemble();
    EXPECT_DOUBLE_EQ(0.2, s.LayerThick);
    // For a layer of 0.2 the increment is 1, so the base is (1 + 6.67) * 0.2 = 1.534, and the same
    // 1 is added to the 3 skin and support layers.
    EXPECT_NEAR(1.534, s.BaseHeight, 1e-9);
    EXPECT_EQ(3 + 1, s.SurfLayer);
    EXPECT_EQ(3 + 1, s.SupportLayer);
    EXPECT_DOUBLE_EQ(0.5, s.LoopWidth);
    // The print set holds floats, and 0.45f widened to double is not the double 0.45, so the value
    // is narrowed again before comparing. The loop width 0.5 is exact in both types and needs no
    // such step.
    EXPECT_FLOAT_EQ(0.45f, static_cast<float>(s.HatchWidth));
    EXPECT_FLOAT_EQ(0.6f, static_cast<float>(s.SupportWidth));
    EXPECT_EQ(2, s.OffsetTime);
    EXPECT_EQ(1, s.bRaftOutlineOnly);
    EXPECT_EQ(0, s.bDoubleNozzle);
    EXPECT_FLOAT_EQ(0.8f, static_cast<float>(s.PartSupportHatchScale));
    int mode = -1, interval = -1;
    m_config->GetFillStyleParams(4, mode, interval);
    EXPECT_EQ(mode, s.HatchMode);
    EXPECT_EQ(interval, s.HatchInterval);

    // The copy is taken after Assemble, because the assembly itself fills parameter set 1 of the
    // printer record.
    const PrinterInfo r = m_config->PrinterInfoCopy();
    const double* v = r.m_ParamSets[1].m_dValues;
    EXPECT_DOUBLE_EQ(0.4, v[0]);
    EXPECT_DOUBLE_EQ(0.2, v[1]);
    EXPECT_DOUBLE_EQ(0.5, v[2]);
    EXPECT_DOUBLE_EQ(2.0, v[3]);
    EXPECT_FLOAT_EQ(50.0f, static_cast<float>(v[11]));
    EXPECT_FLOAT_EQ(0.06f, static_cast<float>(v[16]));
}

// The benchmarks slice on the page's road without a configuration: the records of a fresh
// install and the print set give them the very values the page's slice request assembles.
TEST_F(SliceParamAssembly, FreshInstallRecordsGiveThePagesValues) {
    const VH_MAT_PRINTSET set = PrintSetFor(0.2f);
    UseMaterial({set});
    const SliceParam page = Assemble();

    // A default-constructed record stands for the fresh install; nothing has been stored for the
    // page's side either, so both start from the same values.
    const PrintParamRecord print;
    SliceParam records;
    records.LayerThick = LayerTextValue(print.dLayerThick);
    const FillStyle* fill = FindFillStyle(print.nFillStyle);
    ASSERT_NE(fill, nullptr);
    records.HatchMode = fill->hatchMode;
    records.HatchInterval = fill->hatchInterval;
    LayerParamRecord layer;
    m_config->GetDefaultLayerParam(layer);
    const LayerParamRecord presets = LayerParamPresets();
    EXPECT_EQ(0, std::memcmp(&layer, &presets, sizeof layer)) << "the page's defaults are the presets";
    EXPECT_EQ(1, presets.bUnSolidModel);
    ApplyLayerAndPrintSet(records, presets, set);

    // Only the fields listed here are compared, and exactly, without a tolerance. A field added to
    // SliceParam stays unchecked until it is added to this tuple as well.
    auto fields = [](const SliceParam& s) {
        return std::tuple(s.LayerThick, s.BaseHeight, s.LoopWidth, s.HatchWidth, s.SupportWidth, s.OffsetTime,
                          s.Overlap, s.HatchMode, s.HatchInterval, s.SupportInterval, s.SurfAngle,
                          s.SurfLayer, s.SupportAngle, s.SupportArea, s.SupportLayer, s.bDoubleNozzle,
                          s.bStableSupport, s.bUnsolidModel, s.bNoZComp, s.bThicken, s.bNoRaft, s.bThinWall,
                          s.bRaftOutlineOnly, s.PartSupportHatchScale, s.RaftLayerThick, s.RaftPathWidth,
                          s.ToleranceCompensation);
    };
    EXPECT_TRUE(fields(page) == fields(records));
    EXPECT_EQ(1, page.bUnsolidModel);
}

// k is the increment expected for the layer text; it drives both the number of skin layers and the
// base height.
struct LayerCase {
    const char* text;
    double thick;
    int k;
};

class LayerIncrement : public SliceParamAssembly, public ::testing::WithParamInterface<LayerCase> {};

// For "0.05" k is 8, which gives 3 + 8 = 11 skin layers and a base of (8 + 6.67) * 0.05 = 0.7335.
// For "0.25" k is 0, so 3 layers and 1.6675 remain.
TEST_P(LayerIncrement, ThinnerLayersGetMoreSkinAndBase) {
    StoreLayerText(GetParam().text);
    const SliceParam s = Assemble();
    EXPECT_DOUBLE_EQ(GetParam().thick, s.LayerThick);
    EXPECT_EQ(3 + GetParam().k, s.SurfLayer);
    EXPECT_NEAR((GetParam().k + 6.67) * GetParam().thick, s.BaseHeight, 1e-9);
}

// The last two cases are texts without a usable thickness: "0" and "abc" both end at 0.033 with
// the largest increment, 8.
INSTANTIATE_TEST_SUITE_P(Texts, LayerIncrement,
                         ::testing::Values(LayerCase{"0.05", 0.05, 8}, LayerCase{"0.1", 0.1, 4},
                                           LayerCase{"0.15", 0.15, 2}, LayerCase{"0.2", 0.2, 1},
                                           LayerCase{"0.25", 0.25, 0}, LayerCase{"0", 0.033, 8},
                                           LayerCase{"abc", 0.033, 8}));

TEST_F(SliceParamAssembly, AppendKeepsTheRecordThicknessPlain) {
    StoreLayerText("0.2");
    const SliceParam s = Assemble(1);
    // Appending is marked by adding 1000 to the thickness in the slice block. The printer's value
    // array must keep the plain 0.2.
    EXPECT_DOUBLE_EQ(1000.2, s.LayerThick);
    EXPECT_DOUBLE_EQ(0.2, m_config->PrinterInfoCopy().m_ParamSets[1].m_dValues[1]);
}

struct WidthCase {
    float loopWidth;
    std::vector<std::string> texts;
};

class WidthChoices : public SliceParamAssembly, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthChoices, AroundThePrintSetWidth) {
    UseMaterial({PrintSetFor(0.2f, GetParam().loopWidth)});
    StoreLayerText("0.2");
    Assemble();
    EXPECT_EQ(GetParam().texts, choices.texts);
    EXPECT_FLOAT_EQ(GetParam().loopWidth, static_cast<float>(choices.defaultWidth));
    // The list runs in ascending order, so its first and last texts must agree with the numeric
    // limits returned beside it.
    EXPECT_NEAR(std::stod(GetParam().texts.front()), choices.smallest, 1e-6);
    EXPECT_NEAR(std::stod(GetParam().texts.back()), choices.largest, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WidthChoices,
    ::testing::Values(WidthCase{0.5f,
                                {"0.35", "0.40", "0.45", "0.50", "0.55", "0.60", "0.65", "0.70", "0.75"}},
                      WidthCase{0.4f, {"0.30", "0.35", "0.40", "0.45", "0.50", "0.55", "0.60", "0.65"}}));

TEST_F(SliceParamAssembly, UserWidthScalesLoopAndHatch) {
    UseMaterial({PrintSetFor(0.2f, 0.5f)});
    StoreLayerText("0.2");
    // The factor is 0.6 / 0.5 = 1.2, so the hatch width becomes 0.45 * 1.2 = 0.54. The support
    // width is not scaled: its 0.6 is the print set's own value, and scaling would give 0.72.
    const SliceParam s = Assemble(0, 1, 0.6);
    EXPECT_NEAR(0.6, s.LoopWidth, 1e-6);
    EXPECT_NEAR(0.54, s.HatchWidth, 1e-6);
    EXPECT_NEAR(0.6, s.SupportWidth, 1e-6);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    const double* v = r.m_ParamSets[1].m_dValues;
    // Values 14 and 15 follow the same factor of 1.2, while 16 belongs to the support and stays at
    // 0.06.
    EXPECT_NEAR(0.04 * 1.2, v[14], 1e-6);
    EXPECT_NEAR(0.05 * 1.2, v[15], 1e-6);
    EXPECT_NEAR(0.06, v[16], 1e-6);
}

// With a print-set width of 0 the factor would be 0.6 / 0, so the requested width is dropped, the
// hatch width stays at 0.45 and no infinite value may reach the printer's array.
TEST_F(SliceParamAssembly, UserWidthWithoutAPrintSetWidthIsIgnored) {
    UseMaterial({PrintSetFor(0.2f, 0.0f)});
    StoreLayerText("0.2");
    const SliceParam s = Assemble(0, 1, 0.6);
    EXPECT_EQ(0.0, s.LoopWidth);
    EXPECT_FLOAT_EQ(0.45f, static_cast<float>(s.HatchWidth));
    EXPECT_TRUE(std::isfinite(m_config->PrinterInfoCopy().m_ParamSets[1].m_dValues[14]));
}

TEST_F(SliceParamAssembly, NoSupportKeepsOnlyTheBaseNearSupports) {
    StoreLayerText("0.2");
    // Easy peel is stored as 0 so that the no-support flag alone accounts for the result.
    StoreLayerFlags(1, 0);
    EXPECT_EQ(1005.0, Assemble().SupportArea);
}

struct AdhesionCase {
    int p10;
    std::uint8_t easyPeel;
    double adhesion;
};

class Adhesion : public SliceParamAssembly, public ::testing::WithParamInterface<AdhesionCase> {};

// The fraction is p10 / 100, less 0.2 with easy peel: 50 gives 0.5 - 0.2 = 0.3 and 40 without it
// gives 0.4. Results outside the range become 0 on both sides: 10 with easy peel would be -0.1,
// and 150 would be 1.5, which is not cut to 1.
TEST_P(Adhesion, FromThePrintSetLessEasyPeel) {
    VH_MAT_PRINTSET set = PrintSetFor(0.2f);
    set.p10 = GetParam().p10;
    UseMaterial({set}, 1.2f);
    StoreLayerText("0.2");
    StoreLayerFlags(0, GetParam().easyPeel);
    ModelPrintRecord r;
    PrintParams::instance()->SetAdhesion(r);
    EXPECT_NEAR(GetParam().adhesion, r.m_dSupportFraction, 1e-6);
    EXPECT_EQ(-110.0, r.m_ptRestart.x);
    EXPECT_EQ(60.0, r.m_ptRestart.y);
    EXPECT_EQ(1, r.m_nPlanMode);
    EXPECT_EQ(-1, r.m_nPauseLayers[0]);
    EXPECT_FLOAT_EQ(1.2f, static_cast<float>(r.m_dDensity[1]));
}

INSTANTIATE_TEST_SUITE_P(Cases, Adhesion,
                         ::testing::Values(AdhesionCase{10, 1, 0.0}, AdhesionCase{50, 1, 0.3},
                                           AdhesionCase{150, 0, 0.0}, AdhesionCase{40, 0, 0.4}));

TEST_F(SliceParamAssembly, AssemblyMarksTheParamsSet) {
    // The mark is shared state and may still be 1 from an earlier assembly, so it is cleared for
    // the check to mean something.
    CPrintModel::instance()->MarkParamsSet(0);
    UseMaterial({PrintSetFor(0.2f)});
    StoreLayerText("0.2");
    Assemble();
    EXPECT_EQ(1, CPrintModel::instance()->ParamsSetMark());
}

// Model index 6 with a raft: the plate flag follows the printer's own plate list.
TEST_F(SliceParamAssembly, PlateFlagComesFromTheCurrentPlate) {
    UseMaterial({PrintSetFor(0.2f)});
    StoreLayerText("0.2");
    StoreLayerFlags(0, 0);
    // With no list to ask, the plate word alone decides: 0 and 1 set the flag, 3 does not.
    PrintParams::instance()->basePlateList = nullptr;
    for (const auto& [plateWord, flag] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{3, 0}}) {
        PrinterInfo printer = m_config->PrinterInfoCopy();
        printer.m_nMaterialInfo2 = plateWord;
        m_config->SetPrinterInfo(printer);
        ModelPrintRecord r;
        PrintParams::instance()->SetAdhesion(r);
        EXPECT_EQ(flag, r.m_bKeepOut) << plateWord;
    }
    // The printer still has plate word 3 from the last pass, which gave 0 without a list. A list
    // that cannot be parsed gives 1 instead, so the two cases are not the same.
    PrintParams::instance()->basePlateList = [] { return std::string("not json"); };
    ModelPrintRecord r;
    PrintParams::instance()->SetAdhesion(r);
    EXPECT_EQ(1, r.m_bKeepOut);
    // The hook would otherwise stay in the shared object and answer for later tests.
    PrintParams::instance()->basePlateList = nullptr;
}

TEST_F(SliceParamAssembly, HeightTextsBecomeLayerSteps) {
    StoreLayerText("0.2");
    PrintParams::instance()->heightTexts = {"1.0", "0.05", "2.1"};
    ModelPrintRecord r;
    PrintParams::instance()->SetAdhesion(r);
    // At a layer of 0.2 the height 1.0 is step 5, and 2.1 is 10.5 layers and becomes 11. The
    // height 0.05 is less than one layer but still becomes step 1. The order of the texts is kept,
    // not sorted, and -1 follows the last entry.
    EXPECT_EQ(5, r.m_nPauseLayers[0]);
    EXPECT_EQ(1, r.m_nPauseLayers[1]);
    EXPECT_EQ(11, r.m_nPauseLayers[2]);
    EXPECT_EQ(-1, r.m_nPauseLayers[3]);
    PrintParams::instance()->heightTexts.clear();
}

TEST_F(SliceParamAssembly, NoMaterialRefusesAndWakesTheJobWaiter) {
    m_config->SetMaterials({});
    // Takes every signal left over from earlier work without waiting, so the successful wait at
    // the end can only come from the refused call.
    while (WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0) == 0) {
    }
    EXPECT_FALSE(PrintParams::instance()->ApplyPrintSetToModels());
    EXPECT_EQ(0, WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0));
}

// The counterpart to the refusal: the material's print set and the stored layer text agree on 0.2,
// so the call succeeds.
TEST_F(SliceParamAssembly, ApplyFindsTheMaterialsPrintSet) {
    UseMaterial({PrintSetFor(0.2f)});
    StoreLayerText("0.2");
    EXPECT_TRUE(PrintParams::instance()->ApplyPrintSetToModels());
}

TEST(PrintOptionBits, PacksTheFlagsQualityAndFill) {
    LayerParamRecord layer;
    layer.bNoSupport = 1;
    layer.bEasyPeel = 7;
    layer.bNoRaft = 1;
    layer.bPreheat = 1;
    PrintParamRecord print;
    print.nPrintQuality = 2;
    print.nFillStyle = 5;
    print.bSleep = 1;
    // Quality and fill style sit in bit groups of their own: 2 shifted by 8 adds 0x200 and 5
    // shifted by 12 adds 0x5000. The whole word is 0x752C9.
    EXPECT_EQ(0x1 | 0x8 | 0xC0 | (2 << 8) | (5 << 12) | (1 << 16) | (1 << 17) | (1 << 18),
              PrintOptionBits(layer, print));
}

TEST(AppendPrintSetValues, EightValuesInOrder) {
    VH_MAT_PRINTSET set;
    InitPrintSet(set);
    set.p6 = 205;
    set.p14[0] = 1;
    set.p14[1] = 2;
    set.p14[2] = 3;
    CPrintMaterial m;
    m.b4 = 215;
    // The 9 already in the vector must stay in front, because values are appended and not
    // replaced.
    std::vector<double> values{9.0};
    PrintParams::instance()->AppendPrintSetValues(values, m, set);
    // 205 comes from p6, 215 from the material's b4, and 1, 2, 3 from p14. The test does not set
    // 300, 0 and 5 itself, so a change to the defaults can break this line too.
    EXPECT_EQ((std::vector<double>{9, 205, 300, 215, 0, 1, 2, 3, 5}), values);
}

}  // namespace
