#include "common/error_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ErrorCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        CErrorCode::instance()->Clear();
        ForgetReportedStates();
    }
    void TearDown() override {
        CErrorCode::instance()->Clear();
        ForgetReportedStates();
    }
};

TEST_F(ErrorCodeTest, CutsToNewestHundredPastThousand) {
    auto* e = CErrorCode::instance();
    for (int i = 1; i <= 1000; ++i) e->Push(i);
    EXPECT_EQ(e->GetOldestErrorCode(), 1);
    e->Push(1001);
    EXPECT_EQ(e->GetOldestErrorCode(), 902);
    EXPECT_EQ(e->GetErrorChain(2), L"(1001.1000)");
}

TEST_F(ErrorCodeTest, ThousandPushesAreAllKept) {
    auto* e = CErrorCode::instance();
    for (int i = 1; i <= 1000; ++i) e->Push(-i);
    EXPECT_EQ(e->GetOldestErrorCode(), -1);
    EXPECT_EQ(e->GetErrorChain(3), L"(1000.999.998)");
}

TEST_F(ErrorCodeTest, ZeroAndPositiveCodesArePushedLikeAnyOther) {
    auto* e = CErrorCode::instance();
    e->Push(0);
    e->Push(7);
    EXPECT_EQ(e->GetErrorChain(5), L"(7.0)");
    EXPECT_EQ(e->GetOldestErrorCode(), 0);
}

TEST_F(ErrorCodeTest, ChainIsNewestFirstWithAbsoluteValues) {
    auto* e = CErrorCode::instance();
    EXPECT_EQ(e->GetErrorChain(5), L"()");
    e->Push(-3506);
    e->Push(-201);
    e->Push(-2);
    EXPECT_EQ(e->GetErrorChain(5), L"(2.201.3506)");
    EXPECT_EQ(e->GetErrorChain(1), L"(2)");
    EXPECT_EQ(e->GetErrorChain(0), L"()");
    e->Clear();
    EXPECT_EQ(e->GetOldestErrorCode(), 0);
}

TEST_F(ErrorCodeTest, MissingTextFallsBackToCode) {
    EXPECT_EQ(CErrorCode::instance()->GetErrorCodeText(-4300), L"[!]-4300");
}

TEST_F(ErrorCodeTest, QuietResultIsNeverPushed) {
    EXPECT_EQ(ReportError(kQuietResult, L"Op"), kQuietResult);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
    EXPECT_EQ(ReportError(-3506, L"/tmp/a", L"CreateDir"), -3506);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -3506);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A state is logged when it begins (per operation, detail and code: two states met in turn are
// each logged once), and again once the operation has succeeded in between; every report
// pushes its code.
TEST_F(ErrorCodeTest, StatesAreLoggedOncePerChange) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReportState(-3181, L"PrinterIsIdle"), -3181);
    ReportState(-3181, L"Other");
    ReportState(-2, L"PrinterIsIdle");     // another state of the same operation
    ReportState(-3181, L"PrinterIsIdle");  // and back: already logged
    ClearReportedState(L"PrinterIsIdle");
    ReportState(-3181, L"PrinterIsIdle");  // a printer that answered, then went away
    ReportState(-3181, L"Other");          // the other operation's state still holds
    EXPECT_EQ(ReportState(kQuietResult, L"PrinterIsIdle"), kQuietResult);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, "[!]error"), 0u) << log;
    EXPECT_EQ(Count(log, "[i]info ===> [!]-3181[] (PrinterIsIdle)"), 2u) << log;
    EXPECT_EQ(Count(log, "[i]info ===> [!]-2[] (PrinterIsIdle)"), 1u) << log;
    EXPECT_EQ(Count(log, "(Other)"), 1u) << log;
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(3), L"(3181.3181.3181)");
}

// Whoever reports the configuration's missing section or key reports a state; other codes
// stay errors every time.
TEST_F(ErrorCodeTest, MissingConfigurationIsAStateForEveryReporter) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        ReportError(-206, L"LoadUserIDFromConfig");
        ReportError(-205, L"root:Printer1", L"ReadConfigValue");
        ReportError(-204, L"root:Global; key:Banner", L"ReadConfigItem");
        ReportError(-3506, L"/tmp/a", L"CreateDir");
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, "[i]info ===> [!]-206[] (LoadUserIDFromConfig)"), 1u) << log;
    EXPECT_EQ(Count(log, "[i]info ===> [!]-205[root:Printer1] (ReadConfigValue)"), 1u) << log;
    EXPECT_EQ(Count(log, "[i]info ===> [!]-204[root:Global; key:Banner] (ReadConfigItem)"), 1u) << log;
    EXPECT_EQ(Count(log, "[!]error ===> [!]-3506[/tmp/a] (CreateDir)"), 3u) << log;
    EXPECT_EQ(Count(log, "[!]error"), 3u) << log;
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(4), L"(3506.204.205.206)");
}

}  // namespace
