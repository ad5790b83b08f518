// The block senders against an emulated older printer on USB: '/' packet forms, the
// flow-controlled window, the command stream, SD-card buffers with their faults, job slots.

#include <thread>

#include "direct_print_fixture.h"
#include "printer/printer_ctrl.h"
#include "toolpath/print_job.h"

namespace {

using namespace zq::test;
namespace peers = zq::peers;

class BlockSendTest : public DirectPrintUsbFixture {};

// ---- packet forms, bytes from the packet table ----

struct PacketCase {
    // With 0 the records go in groups of three, each full group followed by another taking 64
    // bytes; with 1 they all follow a single '/' and count.
    int onePacketForm;
    int records;
    std::vector<size_t> packetStarts;  // offsets of '/' in the one transmission
    // Runs parallel to packetStarts; the counts add up to records.
    std::vector<int> counts;
    // Seven records in groups take 64 + 64 + 22 = 150 bytes, since the last group is not padded.
    size_t length;
};

class PacketForm : public BlockSendTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketForm, RecordsGoOutInOneTransmission) {
    const PacketCase& c = GetParam();
    OnePacketForm = c.onePacketForm;
    ProgCmdList list = NumberedRecords(c.records);
    // The sender takes records out of the list it is given, so the comparison needs a copy.
    const ProgCmdList sent = list;
    EXPECT_EQ(SendProgCmdPacket(list), 1);
    EXPECT_TRUE(list.empty());
    const auto frames = FramesOf('/');
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& f = frames[0];
    ASSERT_EQ(f.size(), c.length);
    size_t record = 0;
    for (size_t p = 0; p < c.packetStarts.size(); ++p) {
        const size_t at = c.packetStarts[p];
        EXPECT_EQ(f[at], '/');
        EXPECT_EQ(f[at + 1], c.counts[p]);
        for (int k = 0; k < c.counts[p]; ++k, ++record) {
            const auto expected = BytesOf(sent[record]);
            // A record is 20 bytes and follows the two header bytes, so record k of a packet
            // starts at at + 2 + 20 * k. The two filler bytes that end a 64-byte packet are not
            // compared.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.begin() + at + 2 + 20 * k)) << record;
        }
    }
    EXPECT_EQ(record, sent.size());
    EXPECT_EQ(State().streamedRecords.size(), sent.size());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PacketForm,
    ::testing::Values(PacketCase{0, 4, {0, 64}, {3, 1}, 86},  // 64-byte packet of 3, then 22 bytes
                      PacketCase{1, 4, {0}, {4}, 82},         // one packet: 2 + 20 n
                      PacketCase{0, 3, {0}, {3}, 62},         // a single group ends after its records
                      PacketCase{0, 7, {0, 64, 128}, {3, 3, 1}, 150}, PacketCase{1, 72, {0}, {72}, 1442}));

TEST_F(BlockSendTest, AnEmptyListSendsNothing) {
    ProgCmdList list;
    EXPECT_EQ(SendProgCmdPacket(list), 1);
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(BlockSendTest, APacketTheCountByteCannotNameIsRefused) {
    OnePacketForm = 1;
    // The count travels in one byte, which ends at 255. The refusal comes before any frame is
    // sent, so the printer never sees a packet with a wrong count.
    ProgCmdList list = NumberedRecords(256);
    EXPECT_EQ(SendProgCmdPacket(list), 0);
    EXPECT_TRUE(m_printer->Frames().empty());
}

// ---- the window ----

TEST_F(BlockSendTest, TheWindowSendsNoMoreThanThePrinterHasRoomFor) {
    OnePacketForm = 1;
    // The printer reports 5 free slots, so 5 of the 12 records go and 7 stay in the source for a
    // later window. The single 'F' frame shows that one window asks for room once.
    m_printer->WithState([](peers::PrinterState& s) { s.freeSlotAnswers = {5}; });
    ProgCmdList source = NumberedRecords(12);
    EXPECT_EQ(SendProgCmdWindow(source), 1);
    EXPECT_EQ(source.size(), 7u);
    EXPECT_EQ(State().streamedRecords.size(), 5u);
    EXPECT_EQ(FramesOf('F').size(), 1u);
}

TEST_F(BlockSendTest, AStoredProgramWaitsForSixtyFourFreeSlots) {
    OnePacketForm = 1;
    ProgCmdList source = NumberedRecords(2);
    ProgCmd run;
    run.m_nCode = ProgCmd::kRunStoredProgram;
    // Parameter 1 carries the number of the stored program, here 5.
    run.SetInt(1, 5);
    source.push_back(run);
    source.push_back(NumberedRecord(3, 9));
    // One answer for each of the three windows below; 63 and 64 test both sides of the limit.
    m_printer->WithState([](peers::PrinterState& s) { s.freeSlotAnswers = {10, 63, 64}; });

    // Room for 10: the two records before it go, the stored program stays.
    EXPECT_EQ(SendProgCmdWindow(source), 1);
    EXPECT_EQ(source.size(), 2u);
    EXPECT_EQ(source.front().m_nCode, ProgCmd::kRunStoredProgram);
    EXPECT_TRUE(State().loadedPrograms.empty());
    // With 63 free nothing is sent, yet the result is 1: having to wait is not a failure, so a
    // caller must look at the list to see progress.
    EXPECT_EQ(SendProgCmdWindow(source), 1);
    EXPECT_EQ(source.size(), 2u);
    // 64 free: the printer loads program 5 in place of a packet; the window ends there.
    EXPECT_EQ(SendProgCmdWindow(source), 1);
    EXPECT_EQ(State().loadedPrograms, std::vector<int>{5});
    // The record behind the stored program stays even though slots were free, because loading a
    // program closes the window.
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(State().streamedRecords.size(), 2u);
}

TEST_F(BlockSendTest, AFailedFreeSlotRequestFailsTheWindow) {
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    ProgCmdList source = NumberedRecords(3);
    // Unlike a full printer, one that does not answer gives 0. The records stay in the list, so
    // none is lost by the failure.
    EXPECT_EQ(SendProgCmdWindow(source), 0);
    EXPECT_EQ(source.size(), 3u);
}

TEST_F(BlockSendTest, TheStreamDeliversEveryRecordInOrderWithItsPercent) {
    OnePacketForm = 0;
    // With 50 free slots the 500 records cannot go in one window, so the order is checked across
    // window borders too.
    m_printer->WithState([](peers::PrinterState& s) { s.freeSlots = 50; });
    ProgCmdList list = NumberedRecords(500);
    const ProgCmdList sent = list;
    int percent = -1;
    EXPECT_EQ(SendProgCmdList(list, &percent), 1);
    EXPECT_EQ(percent, 100);
    const auto got = State().streamedRecords;
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], BytesOf(sent[i])) << i;
}

TEST_F(BlockSendTest, AStalledPrinterEndsTheStreamAfterItsRoundLimit) {
    // No free slot ever: only the nudge lets one record through every 100 rounds.
    m_printer->WithState([](peers::PrinterState& s) { s.freeSlots = 0; });
    OnePacketForm = 1;
    ProgCmdList list = NumberedRecords(100);
    EXPECT_EQ(SendProgCmdList(list, nullptr), 0);
    const size_t through = State().streamedRecords.size();
    // About ten records get through in some thousand rounds, far fewer than the 100 in the list.
    EXPECT_GT(through, 0u);
    EXPECT_LT(through, 100u);
    // Rounds 0 to limit + 1 asked for room: limit = 100 / 10 + 1000.
    EXPECT_EQ(FramesOf('F').size(), 1012u);
}

// ---- SD-card buffers ----

std::vector<peers::RecordBytes> SavedRecords(const peers::PrinterState& s, size_t firstSave = 0) {
    std::vector<peers::RecordBytes> out;
    for (size_t i = firstSave; i < s.sdSaves.size(); ++i)
        out.insert(out.end(), s.sdSaves[i].records.begin(), s.sdSaves[i].records.end());
    return out;
}

// The filler record of a partly used SD buffer: code 1 and nothing else set.
ProgCmd EndRecord() {
    ProgCmd end;
    end.m_nCode = 1;
    return end;
}

TEST_F(BlockSendTest, APartialLastBufferIsFilledWithEndRecords) {
    OnePacketForm = 1;
    JobSlot = 3;
    // A buffer is 50 saves of 350 records, 17500 in all. One record more needs a second buffer,
    // which holds that record and 17499 fillers.
    ProgCmdList list = NumberedRecords(kSdBufferRecords + 1);
    const ProgCmd last = list.back();
    int percent = -1;
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 1, &percent), 1);
    // The value stays at 50 although both buffers have gone, so the end of a send is told by the
    // return value and not by 100 percent.
    EXPECT_EQ(percent, 50);
    const peers::PrinterState s = State();
    ASSERT_EQ(s.sdSaves.size(), 100u);
    for (size_t g = 0; g < s.sdSaves.size(); ++g) {
        EXPECT_EQ(s.sdSaves[g].slot, 3);
        EXPECT_EQ(s.sdSaves[g].count, 14);
        // Each save covers 14 blocks, so a buffer takes 50 * 14 = 700 blocks and the second buffer
        // starts at block 700.
        EXPECT_EQ(s.sdSaves[g].block, 14 * g);
        EXPECT_EQ(s.sdSaves[g].records.size(), 350u);
    }
    const auto second = SavedRecords(s, 50);
    ASSERT_EQ(second.size(), static_cast<size_t>(kSdBufferRecords));
    EXPECT_EQ(second[0], BytesOf(last));
    for (size_t i = 1; i < second.size(); ++i) ASSERT_EQ(second[i], BytesOf(EndRecord())) << i;
    // Two buffers of 700 blocks move the base to 1400, where a following send would go on.
    EXPECT_EQ(SdBlockBase, 1400);
    EXPECT_EQ(SdBlockNext, 1400);
}

TEST_F(BlockSendTest, WithoutPartialSendingOnlyFullBuffersGo) {
    OnePacketForm = 1;
    ProgCmdList list = NumberedRecords(kSdBufferRecords + 1);
    const ProgCmdList sent(list.begin(), list.begin() + kSdBufferRecords);
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 0, nullptr), 1);
    // The odd record is neither padded nor dropped; it waits in the list until more records fill a
    // buffer.
    ASSERT_EQ(list.size(), 1u);
    const auto saved = SavedRecords(State());
    ASSERT_EQ(saved.size(), sent.size());
    for (size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], BytesOf(sent[i])) << i;
}

TEST_F(BlockSendTest, FewerRecordsThanABufferWithoutPartialSendingAreKept) {
    ProgCmdList list = NumberedRecords(10);
    // Too few records is a success without any traffic, so the caller can simply add more and call
    // again.
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 0, nullptr), 1);
    EXPECT_EQ(list.size(), 10u);
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(BlockSendTest, TheSaveCommandNamesSlotCountAndBlock) {
    OnePacketForm = 1;
    JobSlot = 7;
    // Starting above 255 makes the block number need more than one byte, which shows its order:
    // 1400 is 0x0578 and goes out as 0x78, 0x05, 0, 0.
    SdBlockBase = 1400;
    ProgCmdList list = NumberedRecords(kSdBufferRecords);
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 1, nullptr), 1);
    const auto saves = FramesOf('c');
    ASSERT_EQ(saves.size(), 50u);
    EXPECT_EQ(saves[0], (Bytes{'c', 7, 14, 0x78, 0x05, 0, 0}));   // block 1400
    EXPECT_EQ(saves[49], (Bytes{'c', 7, 14, 0x26, 0x08, 0, 0}));  // 1400 + 49 * 14 = 2086
    EXPECT_EQ(SdBlockBase, 2100);
}

TEST_F(BlockSendTest, ALostBlockIsSentAgainWithTheWholeBuffer) {
    OnePacketForm = 1;
    // One lost save out of 50 is enough to make the sender repeat the buffer.
    m_printer->WithState([](peers::PrinterState& s) { s.loseSdSaves = 1; });
    ProgCmdList list = NumberedRecords(kSdBufferRecords);
    const ProgCmdList sent = list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 1, nullptr), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save SD block error: 49 / 50"), std::string::npos);
    const peers::PrinterState s = State();
    // The first try stored 49 groups; the second all 50 again, from the same blocks.
    ASSERT_EQ(s.sdSaves.size(), 99u);
    EXPECT_EQ(s.sdSaves[49].block, 0u);
    const auto saved = SavedRecords(s, 49);
    ASSERT_EQ(saved.size(), sent.size());
    for (size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], BytesOf(sent[i])) << i;
    // The base moves by one buffer, not two: it advances only for the try that succeeded, so the
    // repeat overwrites the same blocks instead of leaving a gap.
    EXPECT_EQ(SdBlockBase, 700);
}

TEST_F(BlockSendTest, TenFailedTriesFailTheSendAndReopenTheUsbPrinterTwice) {
    OnePacketForm = 1;
    // Names the printer that is to be opened again after failed tries.
    ReconnectSerial = "1234567";
    // Far more losses than the send can make, so no try succeeds.
    m_printer->WithState([](peers::PrinterState& s) { s.loseSdSaves = 1000000; });
    const int searches = m_bus->Searches();
    ProgCmdList list = NumberedRecords(kSdBufferRecords);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 1, nullptr), 0);
    testing::internal::GetCapturedStdout();
    // Ten tries of 50 saves each; after them the send gives up.
    EXPECT_EQ(FramesOf('c').size(), 500u);
    EXPECT_GE(m_bus->Searches() - searches, 2);  // reopened after the 5th and the 10th try
}

TEST_F(BlockSendTest, AnUnpluggedPrinterIsReopenedAndTheBufferArrivesWhole) {
    OnePacketForm = 1;
    ReconnectSerial = "1234567";
    peers::UsbFaults faults;
    faults.unplugAtFrame = 100;  // in the middle of the first buffer's packets
    // The printer comes back only when the bus is searched, so the send can succeed only by
    // reopening it.
    faults.replugOnSearch = true;
    m_printer->SetFaults(faults);
    ProgCmdList list = NumberedRecords(kSdBufferRecords);
    const ProgCmdList sent = list;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SendCmdbyNewWifiMode(list, 1, nullptr), 1);
    testing::internal::GetCapturedStdout();
    // The try that was cut off may have left saves of its own, so the comparison is made with the
    // last buffer.
    ExpectLastBufferSaved(State(), sent);
}

// ---- job slots ----

TEST_F(BlockSendTest, TheJobInformationBlockFollowsItsTable) {
    uint8_t record[kJobRecordSize];
    for (int i = 0; i < kJobRecordSize; ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
    SetPrintJobHeader(4, record, 3, 0.25);
    EXPECT_EQ(JobSlot, 4);
    DirectPrintTimings t = NoDirectPrintWaits();
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;  // March
    when.tm_mday = 9;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 59;
    // A negative value lets mktime work out daylight saving time itself, so that the local time
    // read back is again 14:05:59 in any time zone.
    when.tm_isdst = -1;
    const std::time_t at = std::mktime(&when);
    t.wallClock = [at] { return at; };
    SetDirectPrintTimings(t);
    WriteJobInfoBlock(JobInfoHeader, 7265.0, 12.34);  // 121 minutes, 123 tenths
    // After the marker byte come the 0.25 as hundredths and the 3 from the header call, then
    // minutes and tenths as two bytes each, low byte first: 7265 / 60 gives 121 and 12.34 * 10
    // gives 123, both cut to whole numbers. The year is counted from 2000 and the month from 1.
    // The job record follows, and zeros fill up to 60 bytes.
    Bytes expected = {0x80, 25, 3, 121, 0, 123, 0, 26, 3, 9, 14, 5, 59};
    expected.insert(expected.end(), record, record + kJobRecordSize);
    expected.resize(60, 0);
    const auto blocks = State().dataBlocks;
    // The data block number is 100 plus the slot, so slot 4 is kept in block 104.
    ASSERT_EQ(blocks.count(104), 1u);
    EXPECT_EQ(blocks.at(104), expected);

    uint8_t block[60] = {};
    EXPECT_EQ(GetPrintJobInfo(4, block), 1);
    EXPECT_EQ(Bytes(block, block + 60), expected);
    // The two functions of this name report differently: the free one returns 1 when the slot
    // holds a job, while the PrinterCtrl one returns 0 for success and a negative code for
    // failure.
    EXPECT_EQ(PrinterCtrl::instance()->GetPrintJobInfo(4, block), 0);
}

TEST_F(BlockSendTest, ASlotAboveOneHundredLeavesTheHeaderAlone) {
    uint8_t record[kJobRecordSize] = {1};
    SetPrintJobHeader(101, record, 3, 0.25);
    // Slot 100 is the last one allowed; 101 is ignored without an error and JobSlot keeps its
    // earlier value.
    EXPECT_EQ(JobSlot, 9);
    EXPECT_EQ(JobInfoHeader[0], 0);
}

TEST_F(BlockSendTest, AnEmptyOrUnreadableSlotHoldsNoJob) {
    uint8_t block[60];
    // Filled with ones, so the result cannot come from zeros that were in the array beforehand.
    std::memset(block, 0xFF, sizeof block);
    EXPECT_EQ(GetPrintJobInfo(2, block), 0);  // never written: zeros
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    std::memset(block, 0xFF, sizeof block);
    EXPECT_EQ(GetPrintJobInfo(2, block), 0);
    // Only the PrinterCtrl call gives an error code here; the free function answers 0 for an empty
    // slot and for a silent printer alike.
    EXPECT_EQ(PrinterCtrl::instance()->GetPrintJobInfo(2, block), -3105);
}

TEST_F(BlockSendTest, FinishingStopsWaitsAndRunsStoredProgramFour) {
    // Any start value but 1 would do; it makes the write to variable 16 visible.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[16] = 19; });
    FinishDirectPrint(1);
    const peers::PrinterState s = State();
    EXPECT_EQ(s.systemVariables.at(16), 1);
    EXPECT_EQ(s.loadedPrograms, std::vector<int>{4});
    EXPECT_NE(std::find(s.motion.begin(), s.motion.end(), "S"), s.motion.end());
    FinishDirectPrint(2);
    EXPECT_EQ(State().loadedPrograms, (std::vector<int>{4, 4}));
}

// ---- a compiled job ----

struct JobCase {
    int firmware;
    bool sdForm;
};

class JobSend : public BlockSendTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobSend, TheJobsRecordsReachThePrinterInItsForm) {
    CPrintJob job;
    // Allocate(0, 0) gives a buffer that grows as a list, the only kind whose records can be taken
    // for sending; compare the ring buffer test below.
    job.m_ProgBuffer.Allocate(0, 0);
    for (const ProgCmd& r : NumberedRecords(300)) job.m_ProgBuffer.Put(r);
    const std::deque<ProgCmd> sent = *job.m_ProgBuffer.GetList();
    int percent = -1;
    EXPECT_EQ(PrinterCtrl::instance()->SendJobCmdbyNewWifiMode(job, GetParam().firmware, &percent), 0);
    EXPECT_EQ(PrinterCtrl::instance()->m_sending.load(), 0u);
    EXPECT_EQ(OnePacketForm, GetParam().firmware > 320 ? 1 : 0);
    const peers::PrinterState s = State();
    const auto got = GetParam().sdForm ? SavedRecords(s) : s.streamedRecords;
    ASSERT_GE(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(got[i], BytesOf(sent[i])) << i;
    // In the SD form the 300 records are filled up to a whole buffer of 17500, while streaming
    // adds nothing.
    EXPECT_EQ(got.size(), GetParam().sdForm ? static_cast<size_t>(kSdBufferRecords) : sent.size());
    EXPECT_TRUE(job.m_ProgBuffer.GetList()->empty());
}

INSTANTIATE_TEST_SUITE_P(Firmware, JobSend,
                         ::testing::Values(JobCase{300, false}, JobCase{346, false}, JobCase{347, true}));

TEST_F(BlockSendTest, AJobInARingBufferIsNotSent) {
    CPrintJob job;
    job.m_ProgBuffer.Allocate(1000, 10);
    EXPECT_EQ(PrinterCtrl::instance()->SendJobCmdbyNewWifiMode(job, 330, nullptr), -3107);
    // The sending mark must be clear after a refusal as well, or the printer would go on looking
    // busy.
    EXPECT_EQ(PrinterCtrl::instance()->m_sending.load(), 0u);
}

TEST_F(BlockSendTest, TheFacadeReportsAFailedSdSend) {
    m_printer->WithState([](peers::PrinterState& s) { s.loseSdSaves = 1000000; });
    ProgCmdList list = NumberedRecords(10);
    testing::internal::CaptureStdout();
    // The 0 of the free function becomes an error code here, since 0 means success for
    // PrinterCtrl.
    EXPECT_EQ(PrinterCtrl::instance()->SendCmdbyNewWifiMode(list, 1, nullptr), -3106);
    testing::internal::GetCapturedStdout();
}

}  // namespace
