// Slicer parameter assembly: the user's stored print and layer parameters and the current
// material's print set become the slicer parameter block, the print values of the current
// printer record and the per-model print records.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cjson/cJSON.h>

#include "common/encoding.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "model/data_manager.h"
#include "model/model.h"
#include "model/printer_values.h"
#include "params/print_params.h"
#include "params/print_setting_values.h"
#include "params/scene_model_ids.h"
#include "params/slice_param_records.h"

namespace {

// The code returned by the read is dropped: when nothing is stored, the record's own defaults
// serve as the print settings.
PrintParamRecord ReadPrintRecord() {
    PrintParamRecord r;
    PrintSettingValuesInUse().ReadPrintFromConfig(r);
    return r;
}

// The presets go in before the read, so a field that the provider leaves unwritten still holds a
// preset value.
LayerParamRecord ReadLayerRecord() {
    LayerParamRecord r = LayerParamPresets();
    PrintSettingValuesInUse().ReadLayerFromConfig(r);
    return r;
}

// The print set of the current material for the printer, quality, nozzle and layer; the
// defaults when there is no material or no such set.
VH_MAT_PRINTSET ChoosePrintSet(const PrinterInfo& printer, int quality, double layer) {
    std::optional<CPrintMaterial> material = PrintSettingValuesInUse().GetCurMaterial();
    if (material) {
        const VH_MAT_PRINTSET* set =
            material->FindPrintSet(printer.m_nSystemType, quality,
                                   static_cast<float>(printer.m_dNozzleDiameter), static_cast<float>(layer));
        // Returned by value because the set lies inside the local material copy, which is gone
        // once this function returns.
        if (set != nullptr) return *set;
    }
    VH_MAT_PRINTSET defaults;
    InitPrintSet(defaults);
    return defaults;
}

// The cast gives null for an object that is not a Model, so callers test the result and skip that
// id.
Model* FindModel(int id) {
    return dynamic_cast<Model*>(DataManager::instance()->Find(static_cast<std::uint32_t>(id)));
}

void LogValue(const wchar_t* label, double value) {
    WriteLog(std::wstring(label), DoubleToWString(value));
}

void LogValue(const wchar_t* label, int value) {
    WriteLog(std::wstring(label), IntToWString(value));
}

}  // namespace

// Fills the slicer block in a fixed order: thickness first, then the hatch values, then the layer
// record and print set, since later steps depend on the thickness. The same print values go into
// parameter set 1 of a printer copy, which is stored back near the end. The width choices are
// always built around the print set's own loop width, even when the user's width is applied
// afterwards.
void PrintParams::GetSliceParam(SliceParam& s, LoopWidthChoices& choices, int append, int userWidth,
                                double width) {
    PrinterValues& printerValues = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    const PrintParamRecord print = ReadPrintRecord();
    s.LayerThick = LayerTextValue(print.dLayerThick);
    // Text that is empty or no number reads as 0 and lands here too. The replacement must come
    // before the print set search and the layer increment, as both work with this thickness.
    if (s.LayerThick < 0.01) {
        s.LayerThick = 0.033;
        WriteLogA("Error, LayerThick is too small\n");
    }
    settings.GetFillStyleParams(print.nFillStyle, s.HatchMode, s.HatchInterval);

    const LayerParamRecord layer = ReadLayerRecord();
    // A private copy: the edits below reach the current printer only through SetPrinterInfo.
    PrinterInfo printer = printerValues.PrinterInfoCopy();
    const VH_MAT_PRINTSET p = ChoosePrintSet(printer, print.nPrintQuality, s.LayerThick);
    settings.MarkParamsSet(1);
    WriteLogA("Use the params in  VH_MAT_PRINTSET ");
    ApplyLayerAndPrintSet(s, layer, p);

    // The positions are a fixed layout; the log at the end of the method names those from 10 on.
    // Positions 5, 6, 8, 9, 19 and 20 are not written here and keep what the printer copy held.
    double* v = printer.m_ParamSets[1].m_dValues;
    v[0] = printer.m_dNozzleDiameter;
    v[1] = s.LayerThick;
    v[2] = s.LoopWidth;
    v[3] = s.OffsetTime;
    v[4] = s.HatchWidth;
    v[7] = s.SupportWidth;
    v[10] = p.p12[0];
    v[11] = p.p12[1];
    v[12] = p.p12[2];
    v[13] = p.p17;
    v[14] = p.p13[0];
    v[15] = p.p13[1];
    v[16] = p.p13[2];
    v[17] = p.p5;
    v[18] = p.p9;
    v[21] = p.p15[0];
    v[22] = p.p15[1];
    v[23] = p.p15[2];

    // Added after the printer values and the base height were taken from the plain thickness, so
    // the offset shows up only in the slicer block and its log line: 0.2 becomes 1000.2 there,
    // while v[1] stays 0.2.
    if (append != 0) s.LayerThick += 1000.0;

    // Kept apart from s.LoopWidth, which the user's width may overwrite below while the ratio
    // still needs the original.
    const double w = s.LoopWidth;
    choices.defaultWidth = w;
    choices.texts.clear();
    bool first = true;
    // Offers widths in steps of 0.05 from 0.15 below the default to 0.25 above it. For w = 0.4 the
    // candidates run from 0.25 to 0.65; 0.25 is dropped because it is not above 0.66 * 0.4 =
    // 0.264, which leaves 0.30 to 0.65. The extra 0.00001 in the limit keeps the last step when
    // repeated addition has drifted slightly upwards.
    for (double a = w - 0.15; a < w + 0.25001; a += 0.05) {
        if (a <= 0.66 * w) continue;
        choices.texts.push_back(FormatDouble2(a));
        // The candidates rise, so the first one kept is the smallest, and the last assignment to
        // largest stands.
        if (first) choices.smallest = a;
        first = false;
        choices.largest = a;
    }

    if (userWidth != 0) {
        WriteLog(std::wstring(L"Use the path width of user selected: "), DoubleToWString(width));
        // A print set without a loop width gives no ratio to scale by; its widths stay.
        if (w > 0.0 && std::isfinite(width)) {
            // The hatch width and the loop and infill send rates follow the loop width in
            // proportion. With w = 0.4 and a chosen width of 0.5 the ratio is 1.25, so a hatch
            // width of 0.48 becomes 0.6. The support width and support send rate are not scaled.
            const double r = width / w;
            s.LoopWidth = p.p11[0] * r;
            s.HatchWidth = p.p11[1] * r;
            v[2] = s.LoopWidth;
            v[4] = s.HatchWidth;
            v[14] *= r;
            v[15] *= r;
        }
    }
    // Stored only after the scaling, so the current printer record receives the final widths and
    // rates. v still points into the local copy, which is why the log below can go on using it.
    printerValues.SetPrinterInfo(printer);

    WriteLogA("GetSliceParam:");
    LogValue(L"=== BaseHeight ", s.BaseHeight);
    LogValue(L"=== bDoubleNozzle ", s.bDoubleNozzle);
    LogValue(L"=== bNoRaft ", s.bNoRaft);
    LogValue(L"=== bNoZComp ", s.bNoZComp);
    LogValue(L"=== bStableSupport ", s.bStableSupport);
    LogValue(L"=== bThicken ", s.bThicken);
    LogValue(L"=== bThinWall ", s.bThinWall);
    LogValue(L"=== bUnsolidModel ", s.bUnsolidModel);
    LogValue(L"=== HatchInterval ", s.HatchInterval);
    LogValue(L"=== HatchMode ", s.HatchMode);
    LogValue(L"=== HatchWidth ", s.HatchWidth);
    LogValue(L"=== LayerThick ", s.LayerThick);
    LogValue(L"=== LoopWidth ", s.LoopWidth);
    LogValue(L"=== OffsetTime ", s.OffsetTime);
    LogValue(L"=== Overlap ", s.Overlap);
    LogValue(L"=== PartSupportHatchScale ", s.PartSupportHatchScale);
    LogValue(L"=== RaftLayerThick ", s.RaftLayerThick);
    LogValue(L"=== RaftPathWidth ", s.RaftPathWidth);
    LogValue(L"=== SupportAngle ", s.SupportAngle);
    LogValue(L"=== SupportArea ", s.SupportArea);
    LogValue(L"=== SupportInterval ", s.SupportInterval);
    LogValue(L"=== SupportLayer ", s.SupportLayer);
    LogValue(L"=== SupportWidth ", s.SupportWidth);
    LogValue(L"=== SurfAngle ", s.SurfAngle);
    LogValue(L"=== SurfLayer ", s.SurfLayer);
    LogValue(L"=== ToleranceCompensation ", s.ToleranceCompensation);
    WriteLogA("=== === === ");
    LogValue(L"=== scan_speed ", v[10]);
    LogValue(L"=== infill_speed ", v[11]);
    LogValue(L"=== support_speed ", v[12]);
    LogValue(L"=== joggle_speed ", v[13]);
    LogValue(L"=== scan_aspeed ", v[21]);
    LogValue(L"=== infill_aspeed ", v[22]);
    LogValue(L"=== support_aspeed ", v[23]);
    LogValue(L"=== basic_send_rate ", v[17]);
    LogValue(L"=== loop_send_rate ", v[14]);
    LogValue(L"=== infill_send_rate ", v[15]);
    LogValue(L"=== support_send_rate ", v[16]);
    LogValue(L"=== material_withdraw_length ", v[18]);
}

// Each model found gets its own copy of the block, so a later change to one model's parameters
// does not reach the others. Ids that lead to no model are passed over.
void PrintParams::SetModelsSliceParam(SliceParam param) {
    std::vector<int> ids;
    GetSceneModelIds(ids);
    for (int id : ids)
        if (Model* model = FindModel(id)) model->m_sliceParam = param;
}

// Fills the print record from the print set, the stored records and the printer model. It does not
// write m_nFlags, which ApplyPrintSetToModels adds afterwards. The base plate check comes last
// because it can leave the method early, when all the other values must already be in place.
void PrintParams::SetAdhesion(ModelPrintRecord& r) {
    const PrintParamRecord print = ReadPrintRecord();
    PrinterValues& printerValues = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    const PrinterInfo printer = printerValues.PrinterInfoCopy();
    const VH_MAT_PRINTSET p = ChoosePrintSet(printer, print.nPrintQuality, LayerTextValue(print.dLayerThick));

    r.m_bDoubleNozzle = 0;
    r.m_nPlanMode = 1;
    r.m_bRestart = 1;
    r.m_ptRestart = CPoint2D(-110.0, 60.0, 0, 0);
    // p10 is a percentage: 30 gives 0.3.
    r.m_dSupportFraction = static_cast<double>(static_cast<float>(p.p10) / 100.0f);
    r.m_dTuning[0] = p.p18;
    r.m_dTuning[1] = p.p19;
    r.m_dTuning[2] = p.p21;
    r.m_dTuning[3] = p.p22;

    const LayerParamRecord layer = ReadLayerRecord();
    // Easy peel takes 0.2 off the fraction, so 0.3 becomes about 0.1. The range check has to
    // follow: a p10 of 20 would end near 0 and is set to exactly 0, as is anything negative or
    // above 1.
    if (layer.bEasyPeel != 0) r.m_dSupportFraction -= 0.2;
    if (r.m_dSupportFraction < 0.01 || r.m_dSupportFraction > 1.0) r.m_dSupportFraction = 0.0;
    WriteLog(std::wstring(L"Set Adhesion EasyPeel\uFF1A "),
             std::wstring(layer.bEasyPeel != 0 ? L"True" : L"False"));

    r.m_dNozzleSpeedFactor[0] = 1.0;
    for (double& f : r.m_dSpeedFactor) f = 1.0;
    for (double& f : r.m_dAccelFactor) f = 1.0;

    const double thick = LayerTextValue(print.dLayerThick);
    std::size_t n = 0;
    for (; n < heightTexts.size() && n < static_cast<std::size_t>(kPauseListSize); ++n) {
        // Turns a height into a layer number; adding 0.5 makes the later cast round to the nearest
        // layer. A height of 5 at 0.2 thickness gives 25.5 and so layer 25. Without a positive
        // thickness there is nothing to divide by, and layer 1 is used.
        const double steps = thick > 0.0 ? LayerTextValue(heightTexts[n].c_str()) / thick + 0.5 : 1.0;
        // A quotient too large for an int is replaced by 1 before the cast, since converting it
        // would be undefined.
        int step = std::isfinite(steps) && steps < 2e9 ? static_cast<int>(steps) : 1;
        r.m_nPauseLayers[n] = step < 1 ? 1 : step;
    }
    // The list ends with -1 only when there is room left; a reader of a full list must stop at
    // kPauseListSize.
    if (n < static_cast<std::size_t>(kPauseListSize)) r.m_nPauseLayers[n] = -1;

    r.m_bEndProgram6 = print.bSleep;
    r.m_bSlow = 0;
    r.m_nUnused = 0;
    r.m_bAuxAfterMain = 0;
    r.m_dNozzleSpeedFactor[1] = 1.0;
    r.m_dTuning[4] = p.p25;
    std::optional<CPrintMaterial> material = settings.GetCurMaterial();
    // Without a current material both density entries become 1.0.
    const double density = material ? material->b8 : 1.0;
    r.m_dDensity[0] = r.m_dDensity[1] = density;
    r.m_bKeepOut = 0;

    // The starting value matches none of the models tested below, so the plate check is skipped if
    // the call leaves it unchanged.
    int modelIndex = -2;
    bool distributor = false;
    printerValues.GetCurPrinterModel(modelIndex, distributor);
    if (modelIndex == 6 || modelIndex == 7 || modelIndex == 9) {
        // Without a raft the plate makes no difference here, and m_bKeepOut stays 0.
        if (ReadLayerRecord().bNoRaft != 0) return;
        std::string plates;
        // An installed basePlateList callback takes precedence over the settings provider.
        if (basePlateList) {
            plates = basePlateList();
        } else {
            settings.GetBasePlateListJSON(plates);
        }
        cJSON* list = cJSON_Parse(plates.c_str());
        // A plate list that cannot be parsed counts as needing the keep-out. There is no tree to
        // free on this path.
        if (list == nullptr) {
            r.m_bKeepOut = 1;
            return;
        }
        const cJSON* index = cJSON_GetObjectItemCaseSensitive(list, "plate_index");
        // The index must be the JSON string "1"; the number 1 or a missing key leaves the keep-out
        // off. The text belongs to the parsed tree, so the comparison has to come before
        // cJSON_Delete.
        if (cJSON_IsString(index) && std::strcmp(index->valuestring, "1") == 0) r.m_bKeepOut = 1;
        cJSON_Delete(list);
    }
}

// Looks for the print set before anything is changed: if there is none, the models and the earlier
// attachment stay as they were and the result is false. Otherwise one print record is built and
// copied into each scene model, along with pointers to the shared printer, material and set.
bool PrintParams::ApplyPrintSetToModels() {
    const LayerParamRecord layer = ReadLayerRecord();
    const PrintParamRecord print = ReadPrintRecord();
    PrinterValues& printerValues = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    const PrinterInfo printer = printerValues.PrinterInfoCopy();
    std::optional<CPrintMaterial> material = settings.GetCurMaterial();
    VH_MAT_PRINTSET* set = nullptr;
    if (material)
        set = material->FindPrintSet(printer.m_nSystemType, print.nPrintQuality,
                                     static_cast<float>(printer.m_dNozzleDiameter),
                                     static_cast<float>(LayerTextValue(print.dLayerThick)));
    if (set == nullptr) {
        WriteLogA("Can't find the printset in the mterials or NO the Material");
        // Signalled on this failure path as well as logged, so that a thread waiting for the job's
        // end is released.
        SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
        return false;
    }
    ModelPrintRecord record;
    record.m_ptRestart = CPoint2D(0.0, 0.0);
    SetAdhesion(record);
    // Set after SetAdhesion, which fills the rest of the record but not the option word.
    record.m_nFlags = PrintOptionBits(layer, print);

    // The models keep pointers: the material (and the set inside it) and the printer record
    // stay here until the next attachment.
    m_AttachedPrinter = printer;
    m_AttachedMaterial = std::move(material);
    // The set found earlier was looked up in the local material, which has just been moved from.
    // Searching again yields an address inside the member, which outlives this call.
    set = m_AttachedMaterial->FindPrintSet(printer.m_nSystemType, print.nPrintQuality,
                                           static_cast<float>(printer.m_dNozzleDiameter),
                                           static_cast<float>(LayerTextValue(print.dLayerThick)));
    std::vector<int> ids;
    GetSceneModelIds(ids);
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr) continue;
        // These are addresses of this object's members, so the PrintParams object must live as
        // long as the models use them. The record below is copied instead.
        model->m_pPrinterInfo = &m_AttachedPrinter;
        model->m_nMaterialCount = 1;
        model->m_pMaterial = &*m_AttachedMaterial;
        model->m_pPrintSet = set;
        model->m_printOptions = record;
    }
    return true;
}

void PrintParams::GetParams_LocalDB_Slice(SliceParam& param) {
    PrintSettingValues& settings = PrintSettingValuesInUse();
    int id = 0, total = 0, remaining = 0;
    // Stops only when the load succeeds with an id other than 1; a nonzero code carries on to the
    // thickness table.
    if (settings.LoadMaterial(id, total, remaining) == 0 && id != 1) return;
    std::string text;
    settings.GetLayerThickText(text);
    // The texts are compared as they stand, so "0.20" would not match "0.2". A thickness outside
    // the listed ones leaves param unchanged.
    if (text == "0.1" || text == "0.15" || text == "0.2" || text == "0.25" || text == "0.3") {
        param.PartSupportHatchScale = 0.8;
    } else if (text == "0.35") {
        param.PartSupportHatchScale = 0.8;
        param.SupportWidth = 0.6;
    } else if (text == "0.4") {
        param.PartSupportHatchScale = 0.67;
        param.SupportWidth = 0.65;
    }
    WriteLogA("GetParams_LocalDB_Slice OK");
}

// Replaces the support fraction and the third tuning value by thickness, under the same material
// condition as GetParams_LocalDB_Slice. Since SetAdhesion writes both fields too, whichever of the
// two runs last decides them.
void PrintParams::GetParams_LocalDB_Print(ModelPrintRecord& record) {
    PrintSettingValues& settings = PrintSettingValuesInUse();
    int id = 0, total = 0, remaining = 0;
    if (settings.LoadMaterial(id, total, remaining) == 0 && id != 1) return;
    std::string text;
    settings.GetLayerThickText(text);
    struct Row {
        const char* text;
        double adhesion;
        double tuning;
    };
    // The values do not rise steadily with thickness, so they cannot be interpolated: "0.3" gives
    // 0.4 and 0.6, "0.35" gives 0.2 and 0.9. At most one row matches, as the texts are distinct.
    static const Row rows[] = {{"0.1", 0.1, 0.6}, {"0.15", 0.2, 0.6}, {"0.2", 0.2, 0.6}, {"0.25", 0.4, 0.6},
                               {"0.3", 0.4, 0.6}, {"0.35", 0.2, 0.9}, {"0.4", 0.4, 0.7}};
    for (const Row& row : rows) {
        if (text != row.text) continue;
        record.m_dSupportFraction = row.adhesion;
        record.m_dTuning[2] = row.tuning;
    }
    WriteLogA("GetParams_LocalDB_Print OK");
}

float PrintParams::SelectLayerValue() {
    PrinterValues& printerValues = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    std::string text;
    settings.GetLayerThickText(text);
    // The limit lies just under 0.2, so "0.2" gives 0.45 and "0.15" gives 0.05. Text that is no
    // number reads as 0 and gives 0.05, as does a printer whose m_nMaterialId is not 0.
    return printerValues.PrinterInfoCopy().m_nMaterialId == 0 && LayerTextValue(text.c_str()) > 0.19 ? 0.45f
                                                                                                     : 0.05f;
}

void PrintParams::AppendPrintSetValues(std::vector<double>& values, const CPrintMaterial& material,
                                       const VH_MAT_PRINTSET& set) {
    // Eight values are appended behind whatever the vector holds, and their order is the contract
    // with the reader. The second, fourth and eighth are constants; the others come from the print
    // set and the material.
    for (double v : {static_cast<double>(set.p6), 300.0, static_cast<double>(material.b4), 0.0,
                     static_cast<double>(set.p14[0]), static_cast<double>(set.p14[1]),
                     static_cast<double>(set.p14[2]), 5.0})
        values.push_back(v);
}
