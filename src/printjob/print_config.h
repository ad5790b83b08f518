#pragma once
// The printer configuration: the process-wide record of the linked printer, its settings
// and the cloud account state. This holds the part the common runtime needs so far; the
// printer record, status and per-printer settings join it with the print-job control.

#include <atomic>
#include <string>
#include <vector>

#include "common/once_singleton.h"
#include "params/print_material.h"
#include "printjob/print_param_record.h"

struct PrinterInfo;

class CPrintConfig : public OnceSingleton<CPrintConfig> {
public:
    // Global/"UserID", deciphered. 0, or the configuration store's code (pushed and logged
    // as "LoadUserIDFromConfig"), or -700 unreported; the output is untouched on failure.
    int LoadUserIDFromConfig(std::string& userId);

    // Replaces the list by the extensions (lower case, no dot) that the open and drop paths
    // accept, in the order the file dialogs show them.
    void GetSupportedModelExtensions(std::vector<std::wstring>& extensions);

    // A cloud user is logged in; read without a lock from any thread.
    std::atomic<bool> m_bLoggedIn{false};

    // The held record's hardware version is above 9999: a network-generation printer.
    bool IsNewPrinter();
    // The model index (0 to 14) and the distributor edition of the held record; the caller
    // presets -2 and false. The index comes from the printer model table, which joins with
    // the printer model list; until then the presets stay.
    void GetCurPrinterModel(int& modelIndex, bool& distributorEdition);

    // What the print-parameter lookup reads of the linked printer.
    // The record's system type code as unsigned decimal.
    void GetPrinterTypeText(std::string& text);
    void GetNozzleDiameter(double& diameter);
    // "FINE" 1, "FAST" 2, "TURBO" 3, "NORMAL" otherwise.
    std::string GetQualityName(int quality);
    // name + " ( " + brand + " )" of the material with the record's current material id;
    // "Unknown" when there is none.
    void GetCurMaterialName(std::string& name);
    // Section "Printer" + serial, key "PrintParam". 0, or the configuration's code (reported
    // again as "ReadPrintFromConfig"); the record keeps the caller's values on failure.
    int ReadPrintFromConfig(PrintParamRecord& record);

    // Information record of the linked printer; always the same record.
    PrinterInfo* m_pPrinterInfo;
    std::vector<CPrintMaterial> m_vecMaterials;

private:
    friend class OnceSingleton<CPrintConfig>;
    CPrintConfig();
};
