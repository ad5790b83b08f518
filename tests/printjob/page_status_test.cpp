// The page status reply and the model-scene events: which members each poll carries, given
// the printer, the scene and the job.

#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/text_conversions.h"
#include "common/translation.h"
#include "print_job_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

using zq::test::Eventually;

class PageStatus : public ::testing::Test, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        InstallJob();
        m_usb.Install();
    }
    void TearDown() override {
        PrinterCtrl::instance()->m_sending = 0;
        m_usb.Remove();
        RemoveJob();
    }
    // One decoded status block as the status poll leaves it.
    void Status(int code, uint8_t heater = 0, std::array<uint8_t, 4> axes = {}) {
        PrinterStatusBlock block{};
        block.m_nStatusCode = static_cast<uint8_t>(code);
        block.m_nHeaterBits = heater;
        std::memcpy(block.m_nAxisState, axes.data(), 4);
        m_config->DecodeStatusBlock(block);
    }
    // Member names of one reply (printer half, then application half), in order.
    std::vector<std::string> Poll(bool printerHalf = true) {
        cJSON* o = cJSON_CreateObject();
        if (printerHalf) m_config->BuildPrinterStatusJSON(o);
        m_config->BuildAppStatusJSON(o);
        std::vector<std::string> names;
        for (cJSON* c = o->child; c != nullptr; c = c->next) names.emplace_back(c->string);
        char* text = cJSON_PrintUnformatted(o);
        m_last = text;
        cJSON_free(text);
        cJSON_Delete(o);
        return names;
    }
    // A member of the last reply as compact JSON.
    std::string Member(const char* name) {
        cJSON* o = cJSON_Parse(m_last.c_str());
        cJSON* m = cJSON_GetObjectItemCaseSensitive(o, name);
        std::string out;
        if (m != nullptr) {
            char* text = cJSON_PrintUnformatted(m);
            out = text;
            cJSON_free(text);
        }
        cJSON_Delete(o);
        return out;
    }
    static int Count(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }

    zq::test::UsbEnvironment m_usb;
    std::string m_last;
    zq::test::TempDataRoot m_root;
};

TEST_F(PageStatus, FirstReplyOfAnIdlePrinter) {
    Status(1);
    EXPECT_EQ((std::vector<std::string>{"PrinterStatus", "PrinterString", "HeatStatus", "SliceAndSending",
                                        "PrinterChange", "accessCtrl", "jobName", "printerFlag"}),
              Poll());
    EXPECT_EQ("{}", Member("SliceAndSending"));
    EXPECT_EQ(R"({"BasePlate":"0","Nozzle":"0"})", Member("HeatStatus"));
    // Nothing changed: the second reply holds only what is sent every time.
    EXPECT_EQ((std::vector<std::string>{"PrinterStatus", "SliceAndSending", "accessCtrl", "jobName",
                                        "printerFlag"}),
              Poll());
}

TEST_F(PageStatus, WorkingIsSentWhilePrintingAndOnceAfter) {
    Status(2);
    int working = 0;
    for (int i = 0; i < 3; ++i) working += Count(Poll(), "PrinterWorking");
    EXPECT_EQ(3, working);
    Status(1);
    EXPECT_EQ(1, Count(Poll(), "PrinterWorking"));
    EXPECT_EQ(R"({"IsWorking":"0","CurLayer":"0","CurHeight":"0","RemainPercent":"0","RemainTime":"0"})",
              Member("PrinterWorking"));
    EXPECT_EQ(0, Count(Poll(), "PrinterWorking"));
}

// A page loaded again polls while its earlier poll may still run: a change goes out once.
TEST_F(PageStatus, TwoPollsAtOnceSendAChangeOnce) {
    Poll();
    for (int round = 0; round < 50; ++round) {
        m_config->SetImageShown(round % 2 == 0);
        std::atomic<int> sent{0};
        const auto poll = [&] {
            cJSON* o = cJSON_CreateObject();
            m_config->BuildAppStatusJSON(o);
            if (cJSON_GetObjectItemCaseSensitive(o, "ImageInfo") != nullptr) ++sent;
            cJSON_Delete(o);
        };
        std::thread first(poll), second(poll);
        first.join();
        second.join();
        ASSERT_EQ(sent.load(), 1) << "round " << round;
    }
    m_config->SetImageShown(false);
}

TEST_F(PageStatus, AxisLimitsFollowTheStatusText) {
    Status(5, 0, {0x40, 0, 0x80, 0});
    Poll();
    const std::string expected = WStringToString(TranslateText(L"PrinterStatus5")) + " X- Z+";
    EXPECT_EQ(R"({"Str":")" + expected + R"("})", Member("PrinterString"));
}

struct HeaterCase {
    int bits;
    const char* pair;
};

class PageStatusHeater : public PageStatus, public ::testing::WithParamInterface<HeaterCase> {};

TEST_P(PageStatusHeater, PairFollowsTheTable) {
    Status(1, static_cast<uint8_t>(GetParam().bits));
    Poll();
    EXPECT_EQ(GetParam().pair, Member("HeatStatus"));
}

INSTANTIATE_TEST_SUITE_P(Table, PageStatusHeater,
                         ::testing::Values(HeaterCase{1, R"({"BasePlate":"0","Nozzle":"1"})"},
                                           HeaterCase{3, R"({"BasePlate":"0","Nozzle":"0"})"},
                                           HeaterCase{4, R"({"BasePlate":"1","Nozzle":"0"})"},
                                           HeaterCase{5, R"({"BasePlate":"1","Nozzle":"1"})"},
                                           HeaterCase{7, R"({"BasePlate":"1","Nozzle":"1"})"},
                                           HeaterCase{9, R"({"BasePlate":"0","Nozzle":"0"})"}));

TEST_F(PageStatus, AFinishedJobOnAModelWithNoticeShowsItOnce) {
    PrinterInfo record;
    record.m_nSystemType = 10114;  // model 7
    std::strcpy(record.m_strSystemSN, "1234567");
    m_config->SetPrinterInfo(record);
    Status(2);
    Poll();
    Status(6);
    Poll();
    Poll();
    ASSERT_TRUE(Eventually([&] { return Messages().size() == 1; }));
    EXPECT_EQ(TranslateText(L"Print finished, please take out the model"), Messages()[0].text);
}

TEST_F(PageStatus, WhileSlicingOnlyTheJobPartIsSent) {
    Status(1);
    Poll();
    scene.slicing = true;
    model->m_progress.current = 12;
    model->m_progress.heights = 100;
    m_config->m_nGcodeProgress = 40;
    m_config->m_bGcodeRunning = true;
    EXPECT_EQ((std::vector<std::string>{"PrinterStatus", "SliceAndSending"}), Poll());
    EXPECT_EQ(R"({"LayerIsRuning":"1","Layer_CurLayer":"12","Layer_TotalLayer":"100"})",
              Member("SliceAndSending"));
    scene.slicing = false;
    m_config->m_bGcodeRunning = false;
    Poll();
    EXPECT_EQ(R"({"LayerIsRuning":"0"})", Member("SliceAndSending"));
    Poll();
    EXPECT_EQ("{}", Member("SliceAndSending"));
}

TEST_F(PageStatus, GcodeRunReportsItsEndTwice) {
    m_config->m_bGcodeRunning = true;
    m_config->m_nGcodeProgress = 40;
    Poll(false);
    EXPECT_EQ(R"({"IsWorking":"1","Percent":"40"})", Member("GcodeProcess"));
    m_config->m_bGcodeRunning = false;
    Poll(false);
    EXPECT_EQ(R"({"IsWorking":"1","Percent":"100"})", Member("GcodeProcess"));
    Poll(false);
    EXPECT_EQ(R"({"IsWorking":"0","Percent":"100"})", Member("GcodeProcess"));
    EXPECT_EQ(0, Count(Poll(false), "GcodeProcess"));
}

TEST_F(PageStatus, SendingShowsTheUploadProgressAndTheEndOnce) {
    PrinterCtrl::instance()->m_sending = 1;
    model->m_sendProgress.percent = 37;
    model->m_sendProgress.scale = 100;
    Poll(false);
    EXPECT_EQ(R"({"SendIsRuning":"1","Send_CurLayer":"37","Send_TotalLayer":"100"})",
              Member("SliceAndSending"));
    PrinterCtrl::instance()->m_sending = 0;
    SignalSemaphore(ProcessSemaphores[JobDoneSemaphore]);
    Poll(false);
    EXPECT_EQ(R"({"SendIsRuning":"0","Send_CurLayer":"0","Send_TotalLayer":"0","PrintFinished":"1"})",
              Member("SliceAndSending"));
}

TEST_F(PageStatus, ModelEventsAreSentOnChangeOnly) {
    scene.models = 2;
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    scene.selected = 1;
    scene.selectedNonTask = 1;
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    scene.undo = true;
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    scene.locked = true;  // a relief replaces the models: no count, no undo
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    EXPECT_EQ((std::vector<zq::test::PageCall>{
                  {"SYNC.model", {"1", "0", "2", "0"}},
                  {"SYNC.model", {"1", "1", "2", "1"}},
                  {"SYNC.canReturnBackAStep", {"1"}},
                  {"SYNC.model", {"0", "1", "0", "1"}},
                  {"SYNC.canReturnBackAStep", {"0"}},
              }),
              Calls());
    scene.loading = true;
    EXPECT_EQ(-402, m_config->UpdateGraphStatus());
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A fresh install polls with no printer linked and while models load: ordinary states,
// noted once each as information (again only after they ended), never as errors.
TEST_F(PageStatus, PollingOrdinaryStatesWritesOneInformationLineEach) {
    ForgetReportedStates();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) Poll();
    scene.loading = true;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(-402, m_config->UpdateGraphStatus());
    scene.loading = false;
    EXPECT_EQ(0, m_config->UpdateGraphStatus());
    scene.loading = true;  // the next file
    EXPECT_EQ(-402, m_config->UpdateGraphStatus());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(log, "[!]error"), 0u) << log;
    EXPECT_EQ(Occurrences(log, "[i]info ===> "), 4u) << log;
    EXPECT_EQ(Occurrences(log, "] (PrinterIsIdle)"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "] (GetPrinterSN)"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "] (UpdateGraphStatus)"), 2u) << log;
    // The codes are still remembered for a message's chain.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(1), L"(402)");
}

}  // namespace
