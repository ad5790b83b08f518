/*
 * Checks that the account, printer and print setting interfaces pass through to the CPrintConfig
 * and CPrintModel singletons. SetUp installs the adapters, and the tests fetch them with the InUse
 * functions. Values are written on one side and read on the other, or both sides are asked and
 * their answers compared. The last test covers asking while nothing is installed.
 */
#include "printjob/print_config_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/account_values.h"
#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "model/printer_values.h"
#include "params/print_setting_values.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "support/temp_data_root.h"
#include "toolpath/printer_info.h"

namespace {

// The lower folders' interfaces answer with the printer configuration's own values; each
// check uses values that differ between neighbouring members, so that a value handed on
// from the wrong member shows.
class PrintConfigValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        InstallPrintConfigValues();
    }
    void TearDown() override {
        CPrintConfig::instance()->ResetState();
        // The job name and the parameter mark are put back by calls of their own, so that what one
        // test sets does not reach the next.
        CPrintConfig::instance()->SetJobName("");
        CPrintModel::instance()->MarkParamsSet(0);
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        SystemTempPath.clear();
    }
    CPrintConfig& config = *CPrintConfig::instance();
    zq::test::TempDataRoot root_;
};

TEST_F(PrintConfigValuesTest, AccountIsTheConfigurationsAccount) {
    ASSERT_EQ(config.SaveUserIDToConfig("user-7"), 0);
    ASSERT_EQ(config.SaveTranIDToConfig("tran-9"), 0);
    AccountValues& account = AccountValuesInUse();
    // Asked before and after the flag changes, so an adapter with a fixed answer fails one of the
    // two checks.
    EXPECT_FALSE(account.LoggedIn());
    config.m_bLoggedIn = true;
    EXPECT_TRUE(account.LoggedIn());
    std::string user, tran;
    EXPECT_EQ(account.LoadUserIDFromConfig(user), 0);
    EXPECT_EQ(account.LoadTranIDFromConfig(tran), 0);
    EXPECT_EQ(user, "user-7");
    EXPECT_EQ(tran, "tran-9");
}

TEST_F(PrintConfigValuesTest, PrinterIsTheConfigurationsRecord) {
    PrinterValues& printer = PrinterValuesInUse();
    // The record is copied, changed and set back as a whole; the members not touched here keep the
    // configuration's values.
    PrinterInfo record = config.PrinterInfoCopy();
    record.m_nSystemType = 4242;
    record.m_dNozzleDiameter = 0.6;
    std::strcpy(record.m_strSystemSN, "SN-31");
    printer.SetPrinterInfo(record);

    const PrinterInfo held = config.PrinterInfoCopy();
    EXPECT_EQ(held.m_nSystemType, 4242);
    EXPECT_STREQ(held.m_strSystemSN, "SN-31");
    EXPECT_EQ(printer.PrinterInfoCopy().m_nSystemType, 4242);

    std::string type, serial;
    printer.GetPrinterTypeText(type);
    // The type is given as decimal text, so the number 4242 set above reads "4242".
    EXPECT_EQ(type, "4242");
    double diameter = 0;
    printer.GetNozzleDiameter(diameter);
    EXPECT_DOUBLE_EQ(diameter, 0.6);
    EXPECT_EQ(printer.GetNozzleDiameterText(), config.GetNozzleDiameterText());
    // Both calls write into the same string and C++ leaves their order open, so only the return
    // codes are compared.
    EXPECT_EQ(printer.GetPrinterSN(serial, false), config.GetPrinterSN(serial, false));
    EXPECT_EQ(printer.IsNewPrinter(), config.IsNewPrinter());

    // The start values differ between the two sides, -7 against -8 and true against false. If
    // neither call wrote anything, the comparisons below would fail instead of agreeing by chance.
    int modelIndex = -7, configIndex = -8;
    bool distributor = true, configDistributor = false;
    printer.GetCurPrinterModel(modelIndex, distributor);
    config.GetCurPrinterModel(configIndex, configDistributor);
    EXPECT_EQ(modelIndex, configIndex);
    EXPECT_EQ(distributor, configDistributor);

    config.SetJobName("owner");
    EXPECT_EQ(printer.GetJobName(), "owner");
}

TEST_F(PrintConfigValuesTest, PrintSettingsAreTheStoredRecordsAndTheModelsMark) {
    PrintParamRecord stored;
    stored.nFillStyle = 6;
    std::strcpy(stored.dLayerThick, "0.3");
    stored.nPrintQuality = 2;
    ASSERT_EQ(config.SavePrintToConfig(stored), 0);

    PrintSettingValues& settings = PrintSettingValuesInUse();
    PrintParamRecord read;
    EXPECT_EQ(settings.ReadPrintFromConfig(read), 0);
    EXPECT_EQ(read.nFillStyle, 6);
    EXPECT_STREQ(read.dLayerThick, "0.3");
    EXPECT_EQ(read.nPrintQuality, 2);
    EXPECT_EQ(settings.GetQualityName(read.nPrintQuality), "FAST");

    // Different start values again: -1 on one side and -2 on the other cannot match unless the
    // calls fill them in.
    int hatchMode = -1, hatchInterval = -1, configMode = -2, configInterval = -2;
    settings.GetFillStyleParams(6, hatchMode, hatchInterval);
    config.GetFillStyleParams(6, configMode, configInterval);
    EXPECT_EQ(hatchMode, configMode);
    EXPECT_EQ(hatchInterval, configInterval);

    std::string name, configName;
    settings.GetCurMaterialName(name);
    config.GetCurMaterialName(configName);
    EXPECT_EQ(name, configName);

    // Cleared first, so the 1 read below can only have come through the settings interface.
    CPrintModel::instance()->MarkParamsSet(0);
    settings.MarkParamsSet(1);
    EXPECT_EQ(CPrintModel::instance()->ParamsSetMark(), 1);
}

TEST(PrintConfigValuesStartUp, AskingBeforeTheInstallIsAFault) {
    // The statement runs in a child process, so clearing the pointer there leaves this process's
    // installed values alone. The last argument is a pattern that the child's error output must
    // match, here the name of the function that was asked too early.
    EXPECT_DEATH(
        {
            SetPrinterValues(nullptr);
            PrinterValuesInUse();
        },
        "PrinterValuesInUse");
    EXPECT_DEATH(
        {
            SetPrintSettingValues(nullptr);
            PrintSettingValuesInUse();
        },
        "PrintSettingValuesInUse");
}

}  // namespace
