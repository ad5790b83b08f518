#pragma once
// The per-printer print settings and the current material as the parameter lookup and the
// cloud read them: the stored print and layer records, the names and texts made of them,
// the build plates, and the mark that the parameters were set for the print job. The
// printer configuration provides it, installed at start-up.

#include <optional>
#include <string>

#include "params/print_param_record.h"
#include "toolpath/print_material.h"

class PrintSettingValues {
public:
    virtual ~PrintSettingValues() = default;
    // 0 or a code; the record keeps its defaults when nothing is stored.
    virtual int ReadPrintFromConfig(PrintParamRecord& record) = 0;
    virtual void ReadLayerFromConfig(LayerParamRecord& record) = 0;
    virtual void GetFillStyleParams(int fillStyle, int& hatchMode, int& hatchInterval) = 0;
    // "FINE" 1, "FAST" 2, "TURBO" 3, "NORMAL" otherwise.
    virtual std::string GetQualityName(int quality) = 0;
    virtual void GetLayerThickText(std::string& text) = 0;
    // {"all":[...],"plate_index","plate_name"} of the printer in use.
    virtual void GetBasePlateListJSON(std::string& out) = 0;
    // A copy of the current material; empty when the list is empty.
    virtual std::optional<CPrintMaterial> GetCurMaterial() = 0;
    // name + " ( " + brand + " )", or "Unknown".
    virtual void GetCurMaterialName(std::string& name) = 0;
    virtual int GetCurMaterialNozzleTempAndPlatTemp(int& nozzle, int& platform) = 0;
    virtual int LoadMaterial(int& materialId, int& total, int& remaining) = 0;
    // The print job's parameters are set (or not, 0).
    virtual void MarkParamsSet(int flag) = 0;
};

// The provider in use. Not owned; asking before one is installed is a fault.
void SetPrintSettingValues(PrintSettingValues* values);
PrintSettingValues& PrintSettingValuesInUse();
