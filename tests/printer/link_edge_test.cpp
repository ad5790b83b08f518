// The link's rules at their edges and its answers to a misbehaving printer.

#include <cstring>

#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "printer/printer_records.h"
#include "toolpath/printer_info.h"
#include "usb_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::Put32;
using zq::test::UsbFixture;

// The transport mode is kept outside the fixture, so the tests that switch to the network set it
// back to 0 before they end.
class LinkEdges : public UsbFixture {};

// The length is checked before anything is sent: 61 leaves the printer without a frame, and 60,
// the largest length allowed, goes through. With its three leading bytes such a write is 63 bytes
// long.
TEST_F(LinkEdges, DataBlocksLongerThan60AreRefusedUnsent) {
    auto printer = OpenPrinter();
    uint8_t buffer[61] = {};
    EXPECT_EQ(ReadDataBlock(1, 61, buffer), 0);
    EXPECT_EQ(WriteDataBlock(1, 61, buffer), 0);
    EXPECT_TRUE(printer->Frames().empty());
    EXPECT_EQ(WriteDataBlock(1, 60, buffer), 1);
}

// The reply is cut to 10 bytes where 16 were asked for. A partial block counts as a failure, so
// the caller must not use the buffer after a 0.
TEST_F(LinkEdges, DataBlockReadNeedsTheWholeLength) {
    auto printer = OpenPrinter();
    peers::UsbFaults faults;
    faults.shortReplyBytes = 10;
    printer->SetFaults(faults);
    uint8_t buffer[16];
    EXPECT_EQ(ReadDataBlock(40, 16, buffer), 0);
}

// One reply that reaches the host in two reads: the first read is all the exchange takes.
TEST_F(LinkEdges, SplitRepliesAreShortReplies) {
    auto printer = OpenPrinter();
    printer->WithState([](peers::PrinterState& s) { s.dataBlocks[40] = Bytes(16, 1); });
    peers::UsbFaults faults;
    faults.splitReplyAt = 8;
    printer->SetFaults(faults);
    uint8_t buffer[16];
    EXPECT_EQ(ReadDataBlock(40, 16, buffer), 0);
    faults.splitReplyAt = 1000;
    printer->SetFaults(faults);
    PrinterInfo record;
    printer->WithState([](peers::PrinterState& s) { s.firmwareNumber = 300; });
    EXPECT_EQ(GetPrinterInfo(record), 0);  // 1000 of the 1508 information bytes
}

TEST_F(LinkEdges, FirmwareHundredAnswersWithTwoBytes) {
    auto printer = OpenPrinter();
    printer->WithState([](peers::PrinterState& s) { s.firmwareNumber = 100; });
    EXPECT_EQ(GetFirmwareNumber(), 100);
    EXPECT_EQ(GetFirmwareAbove500Flag(), 0);
}

// An old reply still waiting in front of the right one must be skipped, or the version would be
// wrong and with it the choice of frames that depends on it.
TEST_F(LinkEdges, FirmwareReadsPastAStaleReply) {
    auto printer = OpenPrinter();
    printer->WithState([](peers::PrinterState& s) { s.firmwareNumber = 512; });
    peers::UsbFaults faults;
    faults.staleReplies = 1;
    printer->SetFaults(faults);
    EXPECT_EQ(GetFirmwareNumber(), 512);
    EXPECT_EQ(GetFirmwareAbove500Flag(), 1);
    EXPECT_EQ(printer->Frames().size(), 1u);  // the stale reply was read without sending again
}

// The counterpart of the test above: when nothing follows the stale reply, the search for a better
// one ends and 0 reports the failure.
TEST_F(LinkEdges, FirmwareFailsWhenNoSensibleReplyComes) {
    auto printer = OpenPrinter();
    printer->QueueReply({1, 2, 3, 6});  // stale, and nothing after it
    EXPECT_EQ(GetFirmwareNumber(), 0);
}

// The limit is checked before sending, and a refused list keeps its 71 records, whereas a
// successful send empties it. A full packet is 2 + 70 * 20 = 1402 bytes.
TEST_F(LinkEdges, ProgramPacketsHoldAtMost70Records) {
    auto printer = OpenPrinter();
    std::list<ProgCmd> records(71);
    EXPECT_EQ(SendProgCmds(records), 0);
    EXPECT_EQ(records.size(), 71u);
    records.resize(70);
    EXPECT_EQ(SendProgCmds(records), 1);
    ASSERT_EQ(printer->Frames().size(), 1u);
    EXPECT_EQ(printer->Frames()[0].size(), 1402u);
}

// The position is the word 5 bytes before the end; a reply too short for it is a failure,
// never a read in front of the reply.
TEST_F(LinkEdges, ShortPositionRepliesFail) {
    auto printer = OpenPrinter();
    peers::UsbFaults faults;
    faults.shortReplyBytes = 3;
    printer->SetFaults(faults);
    PrinterInfo record;
    record.m_dStepsPerUnit[0] = 10;
    double position = -1;
    EXPECT_EQ(GetMotorPos(0, record, position), 0);
    int32_t steps = -1;
    EXPECT_EQ(GetMotorSteps(0, steps), 0);
    // The output is left as it was on failure, so -1 is still there.
    EXPECT_EQ(steps, -1);
}

// The reply is 20 filler bytes, the position and one closing byte, 25 in all, so the position
// starts at 25 - 5 = 20. With 2 steps per unit, 1234 becomes 617. A read from the front would pick
// up the 0xEE filler.
TEST_F(LinkEdges, PositionComesFromTheEndOfALongReply) {
    auto printer = OpenPrinter();
    Bytes reply(20, 0xEE);
    Put32(reply, 1234);
    reply.push_back(6);
    // Queued replies are used in order, and the write of variable 148 comes before the position
    // request, so it needs an answer of its own.
    printer->QueueReply({6});  // V 148 999
    printer->QueueReply(reply);
    PrinterInfo record;
    record.m_dStepsPerUnit[1] = 2;
    double position = 0;
    EXPECT_EQ(GetMotorPos(1, record, position), 1);
    EXPECT_DOUBLE_EQ(position, 617);
}

// Axes are numbered 0 to 3. The number must be refused, since it also selects the entry in the
// table of steps per unit.
TEST_F(LinkEdges, AxisAboveThreeFails) {
    auto printer = OpenPrinter();
    PrinterInfo record;
    double position = 0;
    EXPECT_EQ(GetMotorPos(4, record, position), 0);
}

// After the first failure the error status stays at 1 and further commands fail as well. Setting a
// socket clears it, even the same value -1, so it is the call that counts and not the number.
TEST_F(LinkEdges, BrokenNetworkConnectionLatchesUntilANewSocket) {
    SetWifiMode(1);
    SetWifiSockin(-1);
    int32_t value = 0;
    EXPECT_EQ(ReadSysVarInt(0, value), 0);  // the channel reports a broken connection
    EXPECT_EQ(GetWifiErrorStatus(), 1);
    EXPECT_EQ(ReadSysVarInt(0, value), 0);
    SetWifiSockin(-1);
    EXPECT_EQ(GetWifiErrorStatus(), 0);
    SetWifiErrorStatus(1);
    EXPECT_EQ(GetWifiErrorStatus(), 1);
    SetWifiMode(0);
}

// Each of the 50 saves takes 14 SD blocks, so the next free block moves from 100 to 100 + 50 * 14
// = 800, and the last save starts at 786.
TEST_F(LinkEdges, VerifiedSdTransferSavesFiftyBlocks) {
    auto printer = OpenPrinter();
    std::vector<ProgCmd> records(kVerifyBlockRecords);
    // Every record carries its own index as its code. The second save must therefore begin with
    // record 350, whose lowest byte is 350 & 0xFF = 94; a lost or repeated record would shift it.
    for (size_t i = 0; i < records.size(); ++i) records[i].m_nCode = static_cast<int32_t>(i);
    SetNextSDBlock(100);
    EXPECT_EQ(SendVerifyBlocks(2, records.data()), 1);
    EXPECT_EQ(GetNextSDBlock(), 800);
    printer->WithState([](peers::PrinterState& s) {
        ASSERT_EQ(s.sdSaves.size(), 50u);
        EXPECT_EQ(s.sdSaves[0].block, 100u);
        EXPECT_EQ(s.sdSaves[49].block, 100u + 49 * 14);
        EXPECT_EQ(s.sdSaves[1].slot, 2);
        EXPECT_EQ(s.sdSaves[1].records.size(), 350u);
        EXPECT_EQ(s.sdSaves[1].records[0][0], 350 & 0xFF);
    });
    // A printer that saved fewer blocks: the transfer fails and the block stays.
    printer->WithState([](peers::PrinterState& s) { s.systemVariables[193] = -1000; });
    printer->QueueReply({6});  // V 193 0 is answered without being decoded
    EXPECT_EQ(SendVerifyBlocks(2, records.data()), 0);
    // The next block moves on after a verified transfer alone, so a repeat writes over the same
    // blocks instead of leaving a gap.
    EXPECT_EQ(GetNextSDBlock(), 800);
}

// Ten records do not fill a chunk, so the call with false succeeds without sending. The flag for
// the end forces the transfer, and filler records bring it up to the full 50 saves.
TEST_F(LinkEdges, ProgramToSdPadsTheLastChunk) {
    auto printer = OpenPrinter();
    std::list<ProgCmd> records(10);
    int percent = -1;
    EXPECT_EQ(SendProgramToSD(1, records, false, percent), 1);
    EXPECT_TRUE(printer->Frames().empty());
    EXPECT_EQ(SendProgramToSD(1, records, true, percent), 1);
    EXPECT_EQ(percent, 0);
    printer->WithState([](peers::PrinterState& s) {
        ASSERT_EQ(s.sdSaves.size(), 50u);
        EXPECT_EQ(s.sdSaves[49].records.back()[0], 1);  // filler record
    });
}

// The marks 'x' and 55 show that the outputs are not even cleared when no printer is found, so a
// caller has to go by the returned count. The network mode must also survive the call.
TEST_F(LinkEdges, PrinterListWithNoPrinterLeavesTheOutputs) {
    SetWifiMode(1);
    char names[2][32];
    char serials[2][32];
    int32_t types[2] = {55, 55};
    std::memset(names, 'x', sizeof names);
    EXPECT_EQ(GetUSBPrinterList(2, names, serials, types), 0);
    EXPECT_EQ(names[0][0], 'x');
    EXPECT_EQ(types[0], 55);
    EXPECT_EQ(GetWifiMode(), 1);
    SetWifiMode(0);
}

// The printer list is polled several times a second: with no printer it writes nothing to
// standard output, and the log says so once, on a whole line, until the state changes.
TEST_F(LinkEdges, PollingWithNoPrinterLogsTheStateOnceAndWritesNothingToStdout) {
    auto printer = OpenPrinter("P9");
    char serial[kUsbSerialFieldSize] = {};
    char names[2][32];
    char serials[2][32];
    int32_t types[2] = {};
    // Moves on by one character after each match, so repeated text on one line is counted as well.
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // The second round shows that the message is armed again by a new connection; a flag that is
    // set once and for good would pass the first round and fail the second.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(GetCurPrinterSN(serial), 1);
        printer->Unplug();
        UsbTransport().Close();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 9; ++i) EXPECT_EQ(GetUSBPrinterList(2, names, serials, types), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(count(err, "Current printer is NULL"), 1u) << err;
        // Counted a second time with its ending, to show that the one message is a complete line
        // and was not cut or joined with other output.
        EXPECT_EQ(count(err, "Current printer is NULL**\r\n"), 1u) << err;
        // Plugged in and open again: the next loss of the printer is news once more.
        printer->Plug();
        ASSERT_EQ(ConnectUSBPrinter("P9"), 1);
    }
}

// Builds an information block with the two fields that the list needs: the type in bytes 4 and 5,
// low byte first, and the serial number as a 32-bit integer at byte 20. Only the lower 16 bits of
// the type are stored, which is enough for 10005.
Bytes InformationBlock(int32_t type, int32_t serial) {
    Bytes b(1508, 0);
    b[4] = static_cast<uint8_t>(type);
    b[5] = static_cast<uint8_t>(type >> 8);
    std::memcpy(b.data() + 20, &serial, 4);
    return b;
}

TEST_F(LinkEdges, PrinterListReadsEveryPrinterAndReopensTheOpenOne) {
    auto a = AddPrinter("A", 10101);
    auto b = AddPrinter("B", 10102);
    a->WithState([](peers::PrinterState& s) {
        s.firmwareNumber = 300;
        const Bytes block = InformationBlock(10005, 11);
        std::copy(block.begin(), block.end(), s.informationBlock.begin());
    });
    // B answers no firmware number.
    b->WithState([](peers::PrinterState& s) { s.firmwareNumber = 0; });
    char list[2][kUsbSerialFieldSize];
    // B is opened before the list is read. Reading the list has to open the printers in turn, so
    // the test can check afterwards that B is the open one again.
    ASSERT_EQ(UsbTransport().OpenDevice(2, list, "B"), 1);
    char names[2][32];
    char serials[2][32];
    int32_t types[2] = {};
    EXPECT_EQ(GetUSBPrinterList(2, names, serials, types), 2);
    EXPECT_EQ(types[0], 10005);
    EXPECT_STREQ(serials[0], "11");
    EXPECT_EQ(names[0][0], '1');  // the name falls back to the serial, in 16-bit units
    EXPECT_EQ(names[0][1], 0);
    // A printer that does not answer keeps its place in the list and in the count, with
    // placeholder texts and type 0, so the indexes still match the devices.
    EXPECT_STREQ(serials[1], "Unknow SN");
    EXPECT_STREQ(names[1], "Unknow printer");
    EXPECT_EQ(types[1], 0);
    EXPECT_EQ(UsbTransport().OpenSerial(), "B");
    EXPECT_EQ(UsbDeviceOpened.load(), 0);

    // The variant with full records uses no placeholder texts: the silent printer is left with
    // type 0 and an empty serial number.
    PrinterInfo records[2];
    EXPECT_EQ(GetUSBPrinterList_Info(2, records), 2);
    EXPECT_EQ(records[0].m_nSystemType, 10005);
    EXPECT_EQ(records[1].m_nSystemType, 0);
    EXPECT_EQ(records[1].m_strSystemSN[0], 0);
}

TEST_F(LinkEdges, CurrentSerialAndConnect) {
    char serial[kUsbSerialFieldSize] = {};
    EXPECT_EQ(GetCurPrinterSN(serial), 0);
    AddPrinter("P1");
    EXPECT_EQ(ConnectUSBPrinter("nope"), 0);
    EXPECT_EQ(ConnectUSBPrinter("P1"), 1);
    EXPECT_EQ(GetCurPrinterSN(serial), 1);
    EXPECT_STREQ(serial, "P1");
    // In network mode there is no current USB printer, so the call fails although P1 is still
    // open.
    SetWifiMode(1);
    EXPECT_EQ(GetCurPrinterSN(serial), 0);
    SetWifiMode(0);
}

// The three entries named home fill one slot. The entry behind the empty name is not reported, so
// the result is 1.
TEST_F(LinkEdges, SearchKeepsEachSsidOnce) {
    auto printer = OpenPrinter();
    printer->WithState([](peers::PrinterState& s) {
        s.accessPoints = {peers::AccessPointEntry("home"), peers::AccessPointEntry("home"),
                          peers::AccessPointEntry("home"), peers::AccessPointEntry(""),
                          peers::AccessPointEntry("late")};
    });
    char slots[kAccessPointSlots][32] = {};
    EXPECT_EQ(SearchAP(slots), 1);
    EXPECT_STREQ(slots[0], "home");
    // Each entry: 0x81, 0, index, 0, 0, 0 after the scan.
    const auto frames = printer->Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Bytes{0x80, 0}));
    EXPECT_EQ(frames[2], (Bytes{0x81, 0, 1, 0, 0, 0}));
}

// A slot holds 32 bytes including the end mark, so 31 of the 38 characters remain. The overlong
// name must not spill into the next slot or stop the search, which the second entry shows.
TEST_F(LinkEdges, SsidFillingItsWholeFieldIsCutToTheSlot) {
    auto printer = OpenPrinter();
    printer->WithState([](peers::PrinterState& s) {
        s.accessPoints = {peers::AccessPointEntry(std::string(38, 'n')), peers::AccessPointEntry("x")};
    });
    char slots[kAccessPointSlots][32] = {};
    EXPECT_EQ(SearchAP(slots), 2);
    EXPECT_EQ(std::string(slots[0]), std::string(31, 'n'));
    EXPECT_STREQ(slots[1], "x");
}

TEST_F(LinkEdges, ConnectCutsNameAndPasswordToTheirFields) {
    auto printer = OpenPrinter();
    const uint8_t address[24] = {192, 168, 1, 7};
    // Both are longer than their 32-byte fields. The lengths in the frame must be the cut ones, 32
    // and 32, and nothing of "tail" may be sent.
    const std::string ssid(40, 's');
    const std::string password = std::string(32, 'p') + "tail";
    EXPECT_EQ(ConnectAP(ssid.c_str(), password.c_str(), 3, 0, address), 1);
    EXPECT_EQ(UsbDeviceOpened.load(), 0);
    const auto frames = printer->Frames();
    ASSERT_EQ(frames.size(), 2u);
    Bytes first = {0x82, 0};
    first.insert(first.end(), address, address + 24);
    first.push_back(0);
    EXPECT_EQ(frames[0], first);
    Bytes second = {0x83, 0, 3, 32, 32};
    second.insert(second.end(), 32, 's');
    second.insert(second.end(), 32, 'p');
    EXPECT_EQ(frames[1], second);
    EXPECT_EQ(ConnectAP("ab", "cd", 1, 1, address), 1);
    Bytes third = {0x83, 0, 1, 2, 2, 'a', 'b'};
    // The fields have fixed places: the name starts at byte 5 and the password at 5 + 32 = 37,
    // whatever the real lengths are. Short texts are filled with zeros, up to 69 bytes in all.
    third.resize(37, 0);
    third.insert(third.end(), {'c', 'd'});
    third.resize(69, 0);
    EXPECT_EQ(printer->Frames().back(), third);
}

TEST_F(LinkEdges, AccessModeAndNetworkRecord) {
    auto printer = OpenPrinter();
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {9}, c[8] = {10};
    EXPECT_EQ(SetWifiAccessMode(5, 3, a, b, c), 1);
    // Mode and value share one byte, the mode in the lower three bits: 3 * 8 + 5 = 29. Reading
    // splits it again into 5 and 3.
    Bytes want = {0x86, 0, (3 << 3) | 5};
    want.insert(want.end(), a, a + 8);
    want.insert(want.end(), b, b + 8);
    want.insert(want.end(), c, c + 8);
    EXPECT_EQ(printer->Frames().back(), want);
    int mode = 0, value = 0;
    uint8_t ra[8], rb[8], rc[8];
    EXPECT_EQ(GetWifiAccessMode(mode, value, ra, rb, rc), 1);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(ra[7], 8);
    EXPECT_EQ(rc[0], 10);
    // Byte 57 is the last of the 58 in the record, so finding it proves that the whole record was
    // copied.
    printer->WithState([](peers::PrinterState& s) { s.wifiStatus[57] = 0x77; });
    uint8_t record[58] = {};
    EXPECT_EQ(GetWifiConnectStatus(record), 1);
    EXPECT_EQ(record[57], 0x77);
    peers::UsbFaults faults;
    // Even 59 bytes, one more than the record holds, are too few: the call wants the complete
    // reply.
    faults.shortReplyBytes = 59;
    printer->SetFaults(faults);
    EXPECT_EQ(GetWifiConnectStatus(record), 0);
}

// The result is written over its own source, and sizes change both ways: 'A' shrinks from two
// bytes to one, while 0x4E2C grows from two to three. The zero unit ends the text, and the result
// needs its own end mark within the 12 bytes.
TEST(ConvertBufferToUtf8, SixteenBitTextBecomesUtf8InPlace) {
    uint8_t buffer[12] = {'A', 0, 0xE9, 0, 0x2C, 0x4E, 0, 0};
    ConvertBufferToUtf8(buffer, 12);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "A\xC3\xA9\xE4\xB8\xAC");
}

}  // namespace
