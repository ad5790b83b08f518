#include "common/error_code.h"

#include <gtest/gtest.h>

namespace {

class ErrorCodeTest : public ::testing::Test {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }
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

}  // namespace
