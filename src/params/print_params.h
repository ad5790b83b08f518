#pragma once
// The print-parameter singleton: turns the user's print settings (the printer's stored
// print and layer parameters, the current material and its print set) into the slicer
// parameter block and the per-model print settings, and keeps the cloud print parameters
// of the linked printer in the local database.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/once_singleton.h"
#include "params/print_param_record.h"
#include "params/slice_param_records.h"
#include "toolpath/print_material.h"
#include "toolpath/print_settings.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_param.h"

// The per-model print record that the print start attaches to every model.
using ModelPrintRecord = DirectPrintParam;

// The path widths the page offers.
struct LoopWidthChoices {
    double defaultWidth = 0.0;
    double smallest = 0.0;
    double largest = 0.0;
    std::vector<std::string> texts;
};

// The cloud calls the two fetches make: 0 and the reply text, -700 quietly, or a code. The
// program installs the ones through NetworkCtrl at start-up (InstallPrintParamsCloudCalls);
// a fetch without them fails as a failed call does.
struct PrintParamsCloudCalls {
    std::function<int(std::string& reply, const std::string& type, const std::string& layer,
                      const std::string& material, const std::string& nozzle, const std::string& quality)>
        getDeviceParametersV2;
    std::function<int(std::string& reply, const std::string& id, const std::string& online)>
        getDeviceParameters;
};

class PrintParams : public OnceSingleton<PrintParams> {
public:
    ~PrintParams() override = default;

    // Slicer parameter assembly (params/slice_param_assembly.cpp).
    void GetSliceParam(SliceParam& param, LoopWidthChoices& choices, int append, int userWidth, double width);
    void SetModelsSliceParam(SliceParam param);
    bool ApplyPrintSetToModels();
    void SetAdhesion(ModelPrintRecord& record);
    void GetParams_LocalDB_Slice(SliceParam& param);
    void GetParams_LocalDB_Print(ModelPrintRecord& record);
    float SelectLayerValue();
    void AppendPrintSetValues(std::vector<double>& values, const CPrintMaterial& material,
                              const VH_MAT_PRINTSET& set);

    // Cloud print parameters (params/cloud_print_params.cpp): 0 or a code.
    int GePrintParamsFromServer();
    int UpdateParamFromServerToDB();
    void SetCloudCalls(PrintParamsCloudCalls calls);

    // Decimal heights that become layer numbers; nothing in the program adds entries.
    std::vector<std::string> heightTexts;
    // 1 when the last printer lookup found its row only under the material "ABS".
    uint8_t bABSFallback = 0;
    // The build-plate list of the current printer as JSON text; empty: the printer
    // configuration's (CPrintConfig::GetBasePlateListJSON). Tests set their own.
    std::function<std::string()> basePlateList;

private:
    friend class OnceSingleton<PrintParams>;
    PrintParams();

    // The material attached to the models by the last ApplyPrintSetToModels; the models'
    // print set points into it, so it lives until the next one.
    std::optional<CPrintMaterial> m_AttachedMaterial;
    PrinterInfo m_AttachedPrinter;
    PrintParamsCloudCalls m_CloudCalls;
};
