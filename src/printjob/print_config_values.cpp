/*
 * Forwards three narrow interfaces to the printer configuration singleton, so that code which
 * reads the account, the printer or the print settings need not know CPrintConfig. The adapters
 * hold no data of their own: a call looks the singleton up again and passes arguments, output
 * references and results through unchanged. Locking, validation and error reporting therefore stay
 * with the object that answers. InstallPrintConfigValues must run before a reader uses one of the
 * interfaces.
 */
#include "printjob/print_config_values.h"

#include "common/account_values.h"
#include "model/printer_values.h"
#include "params/print_setting_values.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "toolpath/printer_info.h"

namespace {

// The instance is fetched at the time of the call and not stored in the adapters. Installing them
// therefore does not create the configuration, which matters when installation runs before main.
CPrintConfig& Config() {
    return *CPrintConfig::instance();
}

class ConfigAccount final : public AccountValues {
public:
    // The flag is atomic and is read without a lock, so the answer may be out of date as soon as
    // it returns.
    bool LoggedIn() override { return Config().m_bLoggedIn.load(); }
    int LoadUserIDFromConfig(std::string& userId) override { return Config().LoadUserIDFromConfig(userId); }
    int LoadTranIDFromConfig(std::string& tranId) override { return Config().LoadTranIDFromConfig(tranId); }
    bool traceUserData() override { return Config().traceUserData(); }
};

class ConfigPrinter final : public PrinterValues {
public:
    PrinterInfo PrinterInfoCopy() override { return Config().PrinterInfoCopy(); }
    void SetPrinterInfo(const PrinterInfo& record) override { Config().SetPrinterInfo(record); }
    bool IsNewPrinter() override { return Config().IsNewPrinter(); }
    void GetCurPrinterModel(int& modelIndex, bool& distributorEdition) override {
        Config().GetCurPrinterModel(modelIndex, distributorEdition);
    }
    void GetCurPrinterDisplayName(std::string& displayName) override {
        Config().GetCurPrinterDisplayName(displayName);
    }
    int GetPrinterSN(std::string& serial, bool requireLink) override {
        return Config().GetPrinterSN(serial, requireLink);
    }
    void GetPrinterTypeText(std::string& text) override { Config().GetPrinterTypeText(text); }
    void GetNozzleDiameter(double& diameter) override { Config().GetNozzleDiameter(diameter); }
    std::string GetNozzleDiameterText() override { return Config().GetNozzleDiameterText(); }
    std::string GetJobName() override { return Config().GetJobName(); }
};

// Reads here can also change data: ReadPrintFromConfig and ReadLayerFromConfig correct
// out-of-range values in the record they fill.
class ConfigPrintSettings final : public PrintSettingValues {
public:
    int ReadPrintFromConfig(PrintParamRecord& record) override {
        return Config().ReadPrintFromConfig(record);
    }
    void ReadLayerFromConfig(LayerParamRecord& record) override { Config().ReadLayerFromConfig(record); }
    void GetFillStyleParams(int fillStyle, int& hatchMode, int& hatchInterval) override {
        Config().GetFillStyleParams(fillStyle, hatchMode, hatchInterval);
    }
    std::string GetQualityName(int quality) override { return Config().GetQualityName(quality); }
    void GetLayerThickText(std::string& text) override { Config().GetLayerThickText(text); }
    void GetBasePlateListJSON(std::string& out) override { Config().GetBasePlateListJSON(out); }
    std::optional<CPrintMaterial> GetCurMaterial() override { return Config().GetCurMaterial(); }
    void GetCurMaterialName(std::string& name) override { Config().GetCurMaterialName(name); }
    int GetCurMaterialNozzleTempAndPlatTemp(int& nozzle, int& platform) override {
        return Config().GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform);
    }
    int LoadMaterial(int& materialId, int& total, int& remaining) override {
        return Config().LoadMaterial(materialId, total, remaining);
    }
    // The one call that goes to the print model and not to the configuration, because the mark is
    // kept there.
    void MarkParamsSet(int flag) override { CPrintModel::instance()->MarkParamsSet(flag); }
};

}  // namespace

void InstallPrintConfigValues() {
    // Built on first use: installing may run before main, from another file's start-up.
    static ConfigAccount account;
    static ConfigPrinter printer;
    static ConfigPrintSettings settings;
    // The setters are given addresses of function statics, which outlive this call. A repeated
    // install passes the same three objects again.
    SetAccountValues(&account);
    SetPrinterValues(&printer);
    SetPrintSettingValues(&settings);
}
