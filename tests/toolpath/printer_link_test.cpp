/*
 * Checks reading a stored program and finishing a direct print without a printer. The fixture
 * installs a link that records its calls and answers from queues, the code under test reaches it
 * through the active link, and the tests compare results and recorded calls.
 */
#include "toolpath/printer_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/process_semaphores.h"
#include "toolpath/block_send.h"
#include "toolpath/rom_program.h"

namespace {

// Answers the program reads with scripted records and the idle polls with scripted words,
// and writes down every call in order.
class RecordingLink final : public NoPrinterLink {
public:
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> requests;
    std::deque<ProgCmd> records;  // 'L' replies
    std::deque<int32_t> idleWords;

    // The request is noted before the reply is chosen, so failed reads are recorded as well. With
    // no record left it returns 0 and leaves the reply untouched.
    int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) override {
        requests.emplace_back(request, request + requestLength);
        if (records.empty()) return 0;
        const ProgCmd record = records.front();
        records.pop_front();
        uint8_t bytes[kProgCmdSize] = {};
        record.ToBytes(bytes);
        std::memcpy(reply, bytes, sizeof bytes);
        replyLength = static_cast<int>(sizeof bytes);
        return 1;
    }
    // Running out of scripted words counts as a failed poll, not as a busy printer.
    int IsSystemIdle(int32_t& yes) override {
        calls.push_back("IsSystemIdle");
        if (idleWords.empty()) return 0;
        yes = idleWords.front();
        idleWords.pop_front();
        return 1;
    }
    int SetPrinterStatus(int32_t status) override {
        calls.push_back("SetPrinterStatus " + std::to_string(status));
        return 1;
    }
    int StopAllMove() override {
        calls.push_back("StopAllMove");
        return 1;
    }
    int LoadRunRomProg(int n) override {
        calls.push_back("LoadRunRomProg " + std::to_string(n));
        return 1;
    }
};

// The first parameter is ten times the code, so a test can see that parameters arrive with their
// own record.
ProgCmd Record(int code) {
    ProgCmd cmd;
    cmd.m_nCode = code;
    cmd.SetInt(1, code * 10);
    return cmd;
}

class PrinterLinkSeam : public ::testing::Test {
protected:
    // The waits are set to zero so that polling does not slow the tests down.
    void SetUp() override {
        CreateProcessSemaphores();
        DirectPrintTimings none;
        none.finishPause = none.idlePoll = std::chrono::milliseconds(0);
        SetDirectPrintTimings(none);
        m_before = SetPrinterLink(&m_link);
    }
    // The previous link must go back in, because m_link is destroyed with the fixture and would
    // leave a dangling pointer.
    void TearDown() override {
        SetPrinterLink(m_before);
        SetDirectPrintTimings(DirectPrintTimings{});
    }

    RecordingLink m_link;
    PrinterLink* m_before = nullptr;
};

TEST_F(PrinterLinkSeam, StoredProgramIsReadThroughTheInstalledLink) {
    // The record with code 0 ends the program: it is requested but not counted, and its slot holds
    // -1.
    m_link.records = {Record(7), Record(8), Record(0)};
    ProgCmd table[kRomProgramSlots];
    EXPECT_EQ(2, GetRomProg(3, table));
    EXPECT_EQ(7, table[0].m_nCode);
    EXPECT_EQ(80, table[1].GetInt(1));
    EXPECT_EQ(-1, table[2].m_nCode);
    ASSERT_EQ(3u, m_link.requests.size());
    // The last request byte is the slot number, counting up from 0.
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ((std::vector<uint8_t>{'L', 0x53, i}), m_link.requests[i]);
}

TEST_F(PrinterLinkSeam, FinishingADirectPrintWaitsForIdleThenRunsProgramFour) {
    // Two busy answers and one idle one, so three polls must come before the status is set.
    m_link.idleWords = {0, 0, 1};
    FinishDirectPrint(1);
    EXPECT_EQ((std::vector<std::string>{"StopAllMove", "IsSystemIdle", "IsSystemIdle", "IsSystemIdle",
                                        "SetPrinterStatus 1", "LoadRunRomProg 4"}),
              m_link.calls);
}

// Before a link is installed nothing reaches a printer and every call fails.
TEST_F(PrinterLinkSeam, WithoutALinkEveryCallFails) {
    SetPrinterLink(nullptr);
    ProgCmd table[kRomProgramSlots];
    EXPECT_EQ(0, GetRomProg(3, table));
    EXPECT_EQ(-1, table[0].m_nCode);
    uint8_t reply[8] = {};
    // Starts at 8 so that the reset to 0 by the failed call can be seen.
    int length = 8;
    EXPECT_EQ(0, ActivePrinterLink().SendRawCmd(reply, reply, 1, length));
    EXPECT_EQ(0, length);
    int32_t yes = 0;
    EXPECT_EQ(0, ActivePrinterLink().IsSystemIdle(yes));
    EXPECT_EQ(0, ActivePrinterLink().LoadRunRomProg(4));
    EXPECT_TRUE(m_link.requests.empty());
}

}  // namespace
