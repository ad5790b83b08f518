// The printer information and printer-mode requests through the dispatcher, answered from
// the printer configuration without a linked printer.

#include <gtest/gtest.h>

#include <filesystem>

#include "handlers/page_worker.h"
#include "handlers/printer_info_rules.h"
#include "page_test_env.h"
#include "printjob/print_config.h"

namespace zq::test {
namespace {

class PrinterInfoHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        m_config = CPrintConfig::instance();
        m_saved = m_config->PrinterInfoCopy();
    }
    void TearDown() override {
        m_config->SetPrinterInfo(m_saved);
        m_config->m_fNozzleTemp.store(0);
        m_config->m_fNozzle2Temp.store(0);
        m_config->m_nPrinterStatus.store(-1);
        m_config->m_nPrintTimes.store(1);
        m_config->m_bExclusiveMode.store(false);
        PageHandlerTest::TearDown();
    }
    CPrintConfig* m_config = nullptr;
    PrinterInfo m_saved{};
};

TEST(PrinterModelKeys, EveryIndexOfTheTable) {
    const std::pair<int, const char*> keys[] = {{0, "zq"},     {1, "zq2"},    {2, "zq3"},    {3, "petit"},
                                                {4, "petit2"}, {5, "error"},  {6, "crate"},  {7, "crate+"},
                                                {8, "lumra"},  {9, "ZQ430"},  {10, "r7"},    {11, "zq420"},
                                                {12, "error"}, {14, "error"}, {-2, "error"}, {99, "error"}};
    for (const auto& [index, key] : keys) EXPECT_EQ(PrinterModelPageKey(index), key) << index;
    for (int index = -2; index <= 14; ++index)
        EXPECT_EQ(PreheatAvailable(index),
                  index == 4 || index == 6 || index == 7 || index == 9 || index == 10 || index == 11)
            << index;
}

struct NozzleCase {
    int declared;
    float t1, t2;
    int status;
    int counted;
};

class NozzleCount : public PrinterInfoHandlersTest, public ::testing::WithParamInterface<NozzleCase> {};

TEST_P(NozzleCount, ColdSecondNozzleCountsAsOne) {
    const NozzleCase& c = GetParam();
    PrinterInfo record = m_config->PrinterInfoCopy();
    record.m_nNozzleNum = c.declared;
    m_config->SetPrinterInfo(record);
    m_config->m_fNozzleTemp.store(c.t1);
    m_config->m_fNozzle2Temp.store(c.t2);
    m_config->m_nPrinterStatus.store(c.status);
    EXPECT_EQ(Answer("async_get_wendlo_nozzle_num"),
              Ok("{\"nozzlenum\":\"" + std::to_string(c.counted) + "\"}"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NozzleCount,
                         ::testing::Values(NozzleCase{2, 25, 8, 0, 1}, NozzleCase{2, 25, 30, 0, 2},
                                           NozzleCase{2, 0, 8, 2, 2}, NozzleCase{2, 0, 0.01f, 3, 1},
                                           NozzleCase{2, 200, 8, 2, 1}, NozzleCase{1, 0, 300, 2, 1},
                                           NozzleCase{3, 0, 0, 0, 3}));

TEST_F(PrinterInfoHandlersTest, ModelAndPreheatFromTheRecord) {
    int expectedIndex = -2;
    m_config->GetModelIndexOfType(m_config->PrinterInfoCopy().m_nSystemType, expectedIndex);
    EXPECT_EQ(Answer("async_get_printer_model"),
              Ok("{\"model\":\"" + PrinterModelPageKey(expectedIndex) + "\"}"));
    PrinterInfo record = m_config->PrinterInfoCopy();
    record.m_nSystemType = 0x7fffffff;
    m_config->SetPrinterInfo(record);
    EXPECT_EQ(Answer("async_get_printer_model"), Ok(R"({"model":"error"})"));
    int current = -2;
    bool distributor = false;
    m_config->GetCurPrinterModel(current, distributor);
    EXPECT_EQ(Answer("async_get_available_preheat"),
              Ok(std::string("{\"enable\":\"") + (PreheatAvailable(current) ? "1" : "0") + "\"}"));
}

TEST_F(PrinterInfoHandlersTest, UnreadableModuleVersionResetsTheCopies) {
    m_config->m_nPrintTimes.store(4);
    EXPECT_EQ(Answer("async_get_wendlo_version"), Ok(R"({"wendlover":"-1","newwendlover":"0"})"));
    EXPECT_EQ(m_config->m_nPrintTimes.load(), 1);
}

TEST_F(PrinterInfoHandlersTest, CopiesCountOnlyFromADecimalCount) {
    EXPECT_EQ(Answer("async_set_print_times", Params({{"times", "3"}})), Done());
    EXPECT_EQ(m_config->m_nPrintTimes.load(), 3);
    for (const char* bad : {"", "abc", "0", "-2", "99999999999"}) {
        EXPECT_EQ(Answer("async_set_print_times", Params({{"times", bad}})), Error()) << bad;
        EXPECT_EQ(m_config->m_nPrintTimes.load(), 3) << bad;
    }
    EXPECT_EQ(Answer("async_set_print_times"), Error());
    EXPECT_EQ(m_config->m_nPrintTimes.load(), 3);
}

TEST_F(PrinterInfoHandlersTest, ExclusiveModeOnlyForExactlyOne) {
    EXPECT_EQ(Answer("async_system_set_exclusive_mode", Params({{"mode", "1"}})), Done());
    EXPECT_TRUE(m_config->m_bExclusiveMode.load());
    EXPECT_EQ(Answer("async_system_set_exclusive_mode", Params({{"mode", "true"}})), Done());
    EXPECT_FALSE(m_config->m_bExclusiveMode.load());
}

TEST_F(PrinterInfoHandlersTest, KeepControlAnswersAtOnce) {
    EXPECT_EQ(Answer("async_system_send_keepcontrol"), Done());
    EXPECT_EQ(RunningPageWorkers(), 0u);
}

TEST_F(PrinterInfoHandlersTest, QrCodeLocksThePageAndAnswersNothing) {
    const std::filesystem::path out = m_root->path() / "code.jpg";
    m_panels->saveAnswers.push_back(out.wstring());
    EXPECT_EQ(Answer("async_qrcode", Params({{"sn", "SN1"}, {"device", "dev"}})), "none");
    EXPECT_EQ(Events(), (std::vector<std::string>{"SYNC.lockAll('1');", "SYNC.lockAll('0');"}));
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace zq::test
