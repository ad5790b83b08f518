#pragma once
// The print parameters the slicing tests share: a test printer record, one material with its
// print set, 0.2 mm layers and no raft, put into the printer configuration.

#include <gtest/gtest.h>

#include <cstring>

#include "model/t_model.h"
#include "params/print_param_record.h"
#include "printjob/print_config.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/task_export.h"

namespace zq::test {

constexpr int kSlicePrinterType = 10105;

inline VH_MAT_PRINTSET TestPrintSet() {
    VH_MAT_PRINTSET p;
    InitPrintSet(p);
    p.p1 = PrinterCodeFamily(kSlicePrinterType);
    p.p2 = 0.4f;
    p.p3 = 0.2f;
    p.p4 = 0;
    p.p5 = 1.0f;
    p.p6 = 210;
    p.p7 = 215;
    p.p9 = 2;
    p.p10 = 50;
    const float speeds[3] = {35.0f, 45.0f, 55.0f};
    for (int i = 0; i < 3; ++i) {
        p.p11[i] = 0.4f;
        p.p12[i] = speeds[i];
        // Extrusion per millimetre of path = its cross-section, so extrusion reads as mm³.
        p.p13[i] = 0.4f * 0.2f;
        p.p14[i] = 5 * i;
        p.p15[i] = 1500.0f;
    }
    p.p16 = 0.1f;
    p.p20 = 0.8f;
    p.p21 = 1.0f;
    p.p22 = 2.0f;
    p.p23 = 0.3f;
    p.p24 = 0.6f;
    p.p25 = 1.0f;
    p.p26 = 2;
    p.p28 = 20.0f;
    return p;
}

// Fills `material` and stores printer, material, print and layer records in `config`.
inline void ConfigureSlicing(CPrintConfig& config, CPrintMaterial& material) {
    PrinterInfo r;
    std::strcpy(r.m_strSystemSN, "SN22");
    r.m_nSystemType = kSlicePrinterType;
    r.m_dNozzleDiameter = 0.4;
    r.m_dPlateXMin = -100;
    r.m_dPlateYMin = -100;
    r.m_dPlateXMax = 100;
    r.m_dPlateYMax = 100;
    for (double& s : r.m_dStepsPerUnit) s = 80.0;
    r.m_nVar75 = 20000000;
    config.SetPrinterInfo(r);
    material.b1 = 1;
    std::strcpy(material.b2, "PLA");
    material.b4 = 210;
    material.b5 = 60;
    material.b8 = 1.0f;
    material.AddPrintSet(TestPrintSet(), nullptr);
    config.SetMaterials({material});
    PrintParamRecord print;
    std::strcpy(print.dLayerThick, "0.2");
    print.nFillStyle = 4;
    ASSERT_EQ(0, config.SavePrintToConfig(print));
    // No raft: the estimate is then the program time of the job alone.
    LayerParamRecord layer;
    config.GetDefaultLayerParam(layer);
    layer.bNoRaft = 1;
    ASSERT_EQ(0, config.SaveLayerToConfig(layer));
}

// Hands the model what its slice and task export read; all must outlive the slice.
inline void BindSlicing(TModel& model, PrinterInfo& printer, CPrintMaterial& material, VH_MAT_PRINTSET& set,
                        ExportProgress& progress) {
    model.m_pPrinterInfo = &printer;
    model.m_nMaterialCount = 1;
    model.m_pMaterial = &material;
    model.m_pPrintSet = &set;
    model.m_pJobBuffer = &progress;
}

}  // namespace zq::test
