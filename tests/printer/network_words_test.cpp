#include <functional>

#include "printer/printer_ctrl.h"
#include "word_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::Le32;
using zq::test::WordBytes;
using zq::test::WordFixture;
using zq::test::WordReplyBytes;

struct WordCase {
    const char* name;
    std::function<int(PrinterCtrl&)> call;
    Bytes first;  // the first word on the wire
};

class WordForms : public WordFixture, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordForms, FirstWordIsByteExact) {
    GetParam().call(*m_ctrl);
    const auto words = Words();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front(), GetParam().first);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordForms,
    ::testing::Values(
        WordCase{"GetSysVar",
                 [](PrinterCtrl& c) {
                     int32_t v = 0;
                     return c.Wendlo_GetSysVar(300, v);
                 },
                 Bytes{0x45, 0x46, 1, 0, 0, 0, 0x2C, 0x01, 0, 0}},
        WordCase{"SetSysvars",
                 [](PrinterCtrl& c) {
                     const int32_t vars[2] = {5, 6};
                     const int32_t vals[2] = {-1, 2};
                     return c.Wendlo_SetSysvars(2, vars, vals);
                 },
                 Concat({WordBytes(0x47, Le32(2)), Le32(5), Le32(0xFFFFFFFF), Le32(6), Le32(2)})},
        WordCase{"AutoPlat", [](PrinterCtrl& c) { return c.Wendlo_AutoPlat(); }, Bytes{0x45, 0x2A}},
        WordCase{"SideDoor", [](PrinterCtrl& c) { return c.Wendlo_SideDoorOpen_R7(); }, Bytes{0x45, 0x52}},
        WordCase{"StopLayer",
                 [](PrinterCtrl& c) {
                     int32_t s = 0;
                     return c.Wendlo_GetStopLayer(s);
                 },
                 WordBytes(0x23, Le32(0))},
        WordCase{"Resume", [](PrinterCtrl& c) { return c.Wendlo_ResumeStopPrint(); }, WordBytes(0x23, Le32(1))},
        WordCase{"UpdateConnect", [](PrinterCtrl& c) { return c.Access_UpdateConnectCtrl(9); },
                 WordBytes(0x02, Le32(9))},
        WordCase{"DeleteHistory", [](PrinterCtrl& c) { return c.Task_DeleteTask(1, 7); },
                 Bytes{0x45, 0x15, 7, 0, 0, 0}},
        WordCase{"DeleteTask", [](PrinterCtrl& c) { return c.Task_DeleteTask(0, 7); }, WordBytes(0x0C, Le32(7))},
        WordCase{"MoveDownStep0", [](PrinterCtrl& c) { return c.Wendlo_Task_ModifyTaskRight(0, 4, 0); },
                 WordBytes(0x03, Le32(1000))},
        WordCase{"StartAction2", [](PrinterCtrl& c) { return c.Task_StartPrintJob(2, 3); },
                 WordBytes(0x1E, Le32(3))},
        WordCase{"StartAction3", [](PrinterCtrl& c) { return c.Task_StartPrintJob(3, 0); },
                 WordBytes(0x20, Le32(0))},
        WordCase{"Stop", [](PrinterCtrl& c) { return c.Task_ControlPrinterStatus(2); }, Bytes{0x45, 0x22, 2}},
        WordCase{"PrintJob", [](PrinterCtrl& c) { return c.Wendlo_PrintJob(5); }, WordBytes(0x03, Le32(1000))},
        WordCase{"AutoFlagRead", [](PrinterCtrl& c) { return c.Wendlo_cmd_AutoPrintFlag(0, 1); },
                 Bytes{0x45, 0x53, 0xFF, 0xFF, 0xFF, 0xFF}},
        WordCase{"AutoFlagWrite", [](PrinterCtrl& c) { return c.Wendlo_cmd_AutoPrintFlag(5, 7); },
                 Bytes{0x45, 0x53, 1, 0, 0, 0}},
        WordCase{"EmailOther",
                 [](PrinterCtrl& c) {
                     std::string t = "{}";
                     return c.Email_NotificationConfig(7, t);
                 },
                 Bytes{0x45, 0x5B, '{', '}'}},
        WordCase{"EmailTest",
                 [](PrinterCtrl& c) {
                     std::string t = "x";
                     return c.Email_NotificationConfig(0, t);
                 },
                 Bytes{0x45, 0x5C, 'x'}},
        WordCase{"NetworkInfo2",
                 [](PrinterCtrl& c) {
                     std::string t;
                     return c.AP_GetCurrentNetworkInfo(2, t);
                 },
                 Bytes{0x45, 0x33}},
        WordCase{"ResetSd", [](PrinterCtrl& c) { return c.Wendlo_ResetPrinterSDCard(); }, Bytes{0x45, 0x28}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WordFixture, MovingWithStepZeroGoesDownAndStepOneUp) {
    EXPECT_EQ(m_ctrl->Wendlo_Task_ModifyTaskRight(0, 4, 0), 0);
    EXPECT_EQ(m_ctrl->Wendlo_Task_ModifyTaskRight(0, 4, 1), 0);
    const auto words = Words();
    // Access, move, exit variable, give-back; twice.
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[1], WordBytes(0x0E, Le32(4)));
    EXPECT_EQ(words[2], WordBytes(0x46, Bytes{1, 0, 0, 0, 0x60, 0x01, 0, 0}));  // variable 352
    EXPECT_EQ(words[3], WordBytes(0x03, Le32(0xFFFFFFFF)));
    EXPECT_EQ(words[5], WordBytes(0x0D, Le32(4)));
    EXPECT_EQ(words[6], WordBytes(0x46, Bytes{1, 0, 0, 0, 0x5F, 0x01, 0, 0}));  // variable 351
}

TEST_F(WordFixture, RefusedControlAccessSendsNoListWordAndNoGiveBack) {
    peers::WordFaults f;
    f.grantAccess = false;
    Faults(f);
    EXPECT_EQ(m_ctrl->Wendlo_Task_DeleteTask(0, 3), -4);
    EXPECT_EQ(Words().size(), 1u);
    EXPECT_EQ(Stack(), L"(4.4.4)");
    EXPECT_EQ(m_ctrl->Wendlo_PrintJob(2), -4);
    EXPECT_EQ(Words().size(), 2u);
}

TEST_F(WordFixture, ClassicPrinterNeedsNoControlAccess) {
    CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 9999;
    EXPECT_EQ(m_ctrl->CheckMaster(1000), 0);
    m_ctrl->ReleaseMaster();
    EXPECT_TRUE(Words().empty());
}

TEST_F(WordFixture, ExitCodeIsReadUntilItIsNoLongerPositive) {
    m_words->With([](peers::WordState& s) { s.variableReads[317] = {5, 5, -3}; });
    EXPECT_EQ(m_ctrl->GetOperateExitCode(317, 600), -3);
    EXPECT_EQ(Words().size(), 3u);
    EXPECT_EQ(Stack(), L"(3)");
    CErrorCode::instance()->Clear();
    EXPECT_EQ(m_ctrl->GetOperateExitCode(317, 600), 0);  // the variable now holds 0
    EXPECT_EQ(Stack(), L"()");
}

TEST_F(WordFixture, ExitCodeWaitGivesUpAfterFiveReadsPerSecond) {
    m_words->With([](peers::WordState& s) { s.variables[321] = 1; });
    EXPECT_EQ(m_ctrl->GetOperateExitCode(321, 10), -3103);
    EXPECT_EQ(Words().size(), 51u);
}

TEST_F(WordFixture, ThreeFailedReadsEndTheWait) {
    peers::WordFaults f;
    f.silentIds = {0x46};
    Faults(f);
    EXPECT_EQ(m_ctrl->GetOperateExitCode(316, 600), -3104);
    EXPECT_EQ(Words().size(), 3u);
}

TEST_F(WordFixture, WaitedOperationReturnsTheExitCode) {
    m_words->With([](peers::WordState& s) { s.variableReads[332] = {1, -77}; });
    EXPECT_EQ(m_ctrl->Wendlo_AutoPlat(), -77);
    EXPECT_EQ(Stack(), L"(77.77)");
}

TEST_F(WordFixture, QuietAnswerIsNeverReported) {
    m_printer->QueueReply(WordReplyBytes(Le32(static_cast<uint32_t>(-700))));
    EXPECT_EQ(m_ctrl->Wendlo_AutoNozzleHeight(), -700);
    EXPECT_EQ(Stack(), L"()");
}

TEST_F(WordFixture, VariablesRoundTrip) {
    EXPECT_EQ(m_ctrl->Wendlo_SetSysvar(40, 123), 0);
    const int32_t vars[2] = {41, 42};
    const int32_t vals[2] = {-5, 6};
    EXPECT_EQ(m_ctrl->Wendlo_SetSysvars(2, vars, vals), 0);
    const int32_t asked[3] = {40, 41, 42};
    int32_t got[3] = {};
    EXPECT_EQ(m_ctrl->Wendlo_GetSysVars(3, asked, got), 0);
    EXPECT_EQ(got[0], 123);
    EXPECT_EQ(got[1], -5);
    EXPECT_EQ(got[2], 6);
    int32_t version = 0;
    m_words->With([](peers::WordState& s) { s.faults.silentIds = {0x46}; });
    m_ctrl->Wendlo_GetVersion(version);
    EXPECT_EQ(version, -1);
}

TEST_F(WordFixture, StopLayerNeedsFourteenBytes) {
    m_words->With([](peers::WordState& s) {
        s.stopLayer = 12;
        s.stopSecond = 3;
    });
    int32_t second = 0;
    EXPECT_EQ(m_ctrl->Wendlo_GetStopLayer(second), 12);
    EXPECT_EQ(second, 3);
    m_printer->QueueReply(Bytes{0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0});  // 13 bytes
    EXPECT_EQ(m_ctrl->Wendlo_GetStopLayer(second), -1);
    EXPECT_EQ(Stack(), L"()");
}

TEST_F(WordFixture, ErrorLatchIsReadThroughTheFacade) {
    bool ok = false;
    EXPECT_EQ(m_ctrl->GetWifiErrorStatus(ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m_ctrl->SetWifiErrorStatus(1), 0);
    EXPECT_EQ(m_ctrl->GetWifiErrorStatus(ok), 0);
    EXPECT_FALSE(ok);
    m_ctrl->SetWifiErrorStatus(0);
}

// Job lists.

TEST_F(WordFixture, ListPagesAreJoinedUntilAnEmptyPage) {
    m_words->With([](peers::WordState& s) {
        s.listPages[0] = std::vector<std::string>{"[{\"a\"", ":1},", "{}]"};
    });
    std::string text;
    EXPECT_EQ(m_ctrl->GetPrintJobList(0, text), 0);
    EXPECT_EQ(text, "[{\"a\":1},{}]");
    const auto words = Words();
    ASSERT_EQ(words.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(words[i], WordBytes(0x0A, Le32(i)));
}

TEST_F(WordFixture, ListStopsAfterFiveHundredPages) {
    m_words->With([](peers::WordState& s) { s.listPages[1] = std::vector<std::string>(600, "z"); });
    std::string text;
    EXPECT_EQ(m_ctrl->GetPrintJobList(1, text), 0);
    EXPECT_EQ(text, std::string(500, 'z'));
    EXPECT_EQ(Words().size(), 500u);
}

TEST_F(WordFixture, PageEndsAtItsFirstNul) {
    m_words->With(
        [](peers::WordState& s) { s.listPages[0] = std::vector<std::string>{std::string("ab\0cd", 5)}; });
    std::string text;
    EXPECT_EQ(m_ctrl->GetPrintJobList(0, text), 0);
    EXPECT_EQ(text, "ab");
}

TEST_F(WordFixture, FailedTaskListStillReadsTheHistory) {
    m_printer->QueueReply(Bytes{0, 0, 6});  // list 0: too short
    m_words->With([](peers::WordState& s) { s.listPages[1] = std::vector<std::string>{"[1]"}; });
    std::string tasks, history;
    EXPECT_EQ(m_ctrl->Wendlo_Task_GetTaskList(tasks, history), -3116);
    EXPECT_EQ(history, "[1]");
}

TEST_F(WordFixture, ReprintWordCarriesIdsTimeAndOwner) {
    const uint32_t ids[2] = {3, 9};
    EXPECT_EQ(m_ctrl->Task_ReprintTask(ids, 2, 1), 0);
    const Bytes word = Words().at(0);
    ASSERT_EQ(word.size(), 76u);
    EXPECT_EQ(Bytes(word.begin(), word.begin() + 12), (Bytes{0x45, 0x16, 1, 2, 3, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(word[12 + 4], '-');
    EXPECT_EQ(word[12 + 19], 0);
    EXPECT_EQ(std::string(word.begin() + 44, word.begin() + 47), "Ada");
    EXPECT_EQ(word[47], 0);
}

TEST_F(WordFixture, ShortControlReplyIsRefused) {
    m_printer->QueueReply(Bytes{0, 0, 4, 0, 0, 0, 0});  // 7 bytes
    EXPECT_EQ(m_ctrl->Task_ControlPrinterStatus(1), -501);
}

TEST_F(WordFixture, PrintJobWaitsEvenAfterANonZeroResult) {
    m_words->With([](peers::WordState& s) { s.variableReads[316] = {1, 0}; });
    m_printer->QueueReply(WordReplyBytes(Bytes{1}));  // grant
    m_printer->QueueReply(WordReplyBytes(Le32(55)));
    EXPECT_EQ(m_ctrl->Wendlo_PrintJob(5), 0);
    const auto frames = m_printer->Frames();
    ASSERT_EQ(frames.size(), 5u);  // access, the print word, two reads, the give-back
    EXPECT_EQ(frames[1], WordBytes(0x21, Le32(5)));
    EXPECT_EQ(frames[2], WordBytes(0x46, Bytes{1, 0, 0, 0, 0x3C, 0x01, 0, 0}));  // variable 316
    EXPECT_EQ(frames[4], WordBytes(0x03, Le32(0xFFFFFFFF)));
}

TEST_F(WordFixture, PrintJobWithAFiveByteReplyDoesNotWait) {
    m_printer->QueueReply(WordReplyBytes(Bytes{1}));
    m_printer->QueueReply(Bytes{0, 0, 4, 0, 0});
    EXPECT_EQ(m_ctrl->Wendlo_PrintJob(5), -501);
    EXPECT_EQ(m_printer->Frames().size(), 3u);  // access, the print word, the give-back
}

// Network set-up.

TEST_F(WordFixture, AccessPointListSkipsSearchingAndJoinsTheRest) {
    m_words->With([](peers::WordState& s) { s.accessPoints = {"Searching", "A", "B"}; });
    std::string list = "old";
    EXPECT_EQ(m_ctrl->Wendlo_GetPrinterAPList(list), 0);
    EXPECT_EQ(list, "AB");
    const auto words = Words();
    ASSERT_EQ(words.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(words[i], (Bytes{0x45, 0x37, i}));
}

TEST_F(WordFixture, AccessPointListEndsAtWifiDisabledOrAfterAHundred) {
    m_words->With([](peers::WordState& s) { s.accessPoints = {"Wifi disabled", "A"}; });
    std::string list;
    EXPECT_EQ(m_ctrl->AP_GetList(list), 0);
    EXPECT_EQ(list, "");
    m_words->With([](peers::WordState& s) {
        s.words.clear();
        s.accessPoints.assign(150, "x");
    });
    EXPECT_EQ(m_ctrl->AP_GetList(list), 0);
    EXPECT_EQ(list, std::string(100, 'x'));
    EXPECT_EQ(Words().size(), 100u);
}

TEST_F(WordFixture, SsidAreaNeedsSeventyBytes) {
    m_words->With([](peers::WordState& s) {
        std::memcpy(s.ssidArea, "home", 4);
        std::memcpy(s.ssidArea + 32, "wired", 5);
    });
    uint8_t area[64] = {};
    EXPECT_EQ(m_ctrl->Wendlo_GetSsidWithConnectedNetwork(area), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(area), "home");
    EXPECT_STREQ(reinterpret_cast<const char*>(area + 32), "wired");
    uint8_t untouched[64] = {7};
    m_printer->QueueReply(Bytes(69, 0));
    EXPECT_EQ(m_ctrl->AP_GetSSID(untouched), -501);
    EXPECT_EQ(untouched[0], 7);
}

TEST_F(WordFixture, JoiningSendsCompactJsonAndKeepsThePasswordOutOfTheLog) {
    EXPECT_EQ(m_ctrl->Wendlo_ConnectAP("cafe", "s3cretPW"), 0);
    const auto words = Words();
    const std::string text = "{\"ap_ssid\":\"cafe\",\"ap_pw\":\"s3cretPW\"}";
    ASSERT_EQ(text.size(), 4u + 8u + 25u);
    EXPECT_EQ(words.at(0), WordBytes(0x38, Bytes(text.begin(), text.end())));
    EXPECT_EQ(words.at(1), WordBytes(0x46, Bytes{1, 0, 0, 0, 0x46, 0x01, 0, 0}));  // variable 326
    // A failing join is logged, the password still is not.
    m_words->With([](peers::WordState& s) { s.variableReads[326] = {-9}; });
    EXPECT_EQ(m_ctrl->Wendlo_ConnectAP("cafe", "s3cretPW"), -9);
    EXPECT_NE(Log().find("(Wendlo_ConnectAP)"), std::string::npos);
    EXPECT_EQ(Log().find("s3cretPW"), std::string::npos);
}

TEST_F(WordFixture, EmailSettingsComeBackAndNeverReachTheLog) {
    m_words->With([](peers::WordState& s) { s.emailAnswer = "{\"Password\":\"mailPW9\"}"; });
    std::string text = "{\"User\":\"u\",\"Password\":\"mailPW9\"}";
    EXPECT_EQ(m_ctrl->Wendlo_Email_Notification_Config(2, text), 0);
    EXPECT_EQ(text, "{\"Password\":\"mailPW9\"}");
    EXPECT_EQ(Words().at(0)[1], 0x5B);
    EXPECT_NE(Log().find("Email_NotificationConfig Start"), std::string::npos);
    EXPECT_EQ(Log().find("mailPW9"), std::string::npos);
}

TEST_F(WordFixture, EmailWithoutAnswerBecomesMinus4400) {
    peers::WordFaults f;
    f.silentIds = {0x5A};
    Faults(f);
    std::string text;
    EXPECT_EQ(m_ctrl->Wendlo_Email_Notification_Config(1, text), -4400);
    EXPECT_EQ(Stack(), L"(4400.500)");
}

TEST_F(WordFixture, OverlongTextArgumentIsRefusedUnsent) {
    const std::string settings(4095, 'a');
    EXPECT_EQ(m_ctrl->Wendlo_SetCurrentNetworkInfoForStaticIP(1, settings), -500);
    std::string mail(5000, 'b');
    EXPECT_EQ(m_ctrl->Email_NotificationConfig(2, mail), -500);
    EXPECT_EQ(mail.size(), 5000u);
    EXPECT_EQ(m_ctrl->AP_SetConnectAP(std::string(4000, 'n'), std::string(100, 'p')), -500);
    EXPECT_TRUE(Words().empty());
}

TEST_F(WordFixture, AutoPrintFlagReadsAsItsValue) {
    EXPECT_EQ(m_ctrl->Wendlo_AutoPrintFlag(1, 1), 0);
    EXPECT_EQ(m_ctrl->Wendlo_AutoPrintFlag(0, 0), 1);
    EXPECT_EQ(Stack(), L"()");
    EXPECT_EQ(m_ctrl->Wendlo_AutoPrintFlag(1, 0), 0);
    EXPECT_EQ(m_ctrl->Wendlo_AutoPrintFlag(0, 0), 0);
}

TEST_F(WordFixture, NetworkTextsPassUnchanged) {
    m_words->With([](peers::WordState& s) {
        s.networkInfo[0] = "{\"ip\":\"10.0.0.2\"}";
        s.currentJobName = "benchy";
        s.accessState = 3;
    });
    std::string info, job;
    int state = 0;
    EXPECT_EQ(m_ctrl->Wendlo_GetCurrentLinkedNetworkInfo(1, info), 0);
    EXPECT_EQ(info, "{\"ip\":\"10.0.0.2\"}");
    EXPECT_EQ(m_ctrl->Wendlo_GetCurrentPrintingJobName(job), 0);
    EXPECT_EQ(job, "benchy");
    EXPECT_EQ(m_ctrl->Wendlo_GetAccessCtrlForCurrentLink(state), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(m_ctrl->Wendlo_SetCurrentNetworkInfoForStaticIP(2, "{\"state\":1}"), 0);
    EXPECT_EQ(m_words->Snapshot().staticSettings.at(0), "{\"state\":1}");
    EXPECT_EQ(Words().back()[1], 0x35);
    EXPECT_EQ(m_ctrl->Wendlo_ResetSDCard(), 0);
    EXPECT_EQ(m_words->Snapshot().sdResets, 1);
}

}  // namespace
