/*
 * Builds small firmware files from a RomLayout, reads them through FMCFile and sends them to an
 * emulated USB printer, then compares what the printer stored with the file's own bytes. The
 * reading tests need no printer, while the update tests open one and set its link record by hand,
 * because type and firmware number decide whether a file is accepted. UpdateROM returns 1 when
 * done, 0 when the printer stops it, -1 for an unreadable file and -2 for a mismatch; PrinterCtrl
 * turns these into 0, -3300, -3301 and -3303.
 */
#include "printer/link/firmware_file.h"

#include <filesystem>
#include <fstream>

#include "printer/link/firmware_update.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "support/file_text.h"
#include "support/rom_file.h"
#include "usb_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::Pattern;
using zq::test::RomFile;
using zq::test::RomLayout;
using zq::test::UsbFixture;

class FirmwareTest : public UsbFixture {
protected:
    // The default name is the same for each call, so a second Write in one test replaces the first
    // file. Pass a name when both must exist together.
    std::string Write(const RomLayout& rom, const std::string& name = "printer.rom") {
        const fs::path path = m_root.path() / name;
        const Bytes bytes = RomFile(rom);
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // named stream would still be open, perhaps with unwritten bytes, when the path was built.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

// One row of the reading table. The port counts are compared only when accepted is true, so the
// zeros in refused rows are filler.
struct ReadCase {
    const char* name;
    RomLayout rom;
    bool accepted;
    int outPorts;
    int inPorts;
};

// Starts from a fresh default layout and applies one change, so a case states just its difference
// from a file that is accepted.
RomLayout With(std::function<void(RomLayout&)> change) {
    RomLayout rom;
    change(rom);
    return rom;
}

class ReadFirmware : public FirmwareTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFirmware, AcceptsOrRefuses) {
    const ReadCase& c = GetParam();
    FMCFile file;
    EXPECT_EQ(file.ReadData(Write(c.rom)), c.accepted);
    // A refused file leaves nothing worth comparing, so the content checks run for accepted rows
    // only.
    if (!c.accepted) return;
    EXPECT_EQ(file.m_OutPortNum, c.outPorts);
    EXPECT_EQ(file.m_InPortNum, c.inPorts);
    // Each port takes 8 bytes and the in ports follow the out ports directly. With 22 and 10 ports
    // the pattern is 256 bytes long and the first in port starts at byte 176, so a wrong out count
    // also shifts the in ports.
    const Bytes ports = Pattern(8 * static_cast<size_t>(c.outPorts + c.inPorts), 50);
    EXPECT_EQ(file.m_OutPort[0][0], ports[0]);
    EXPECT_EQ(file.m_InPort[0][0], ports[8 * static_cast<size_t>(c.outPorts)]);
    EXPECT_EQ(file.m_HeaterParam[5], Pattern(288, 90)[5]);
    EXPECT_EQ(file.ProgramLength(0), 4);
    EXPECT_EQ(file.ProgramLength(2), 0);
    EXPECT_EQ(file.m_Program[1][1].m_nCode, 102);
}

// The rows sit on both sides of each limit: 100 ports pass and 101 fail, and print sets fail at 11
// and at -1. Without the marker the version picks the counts: 6.04 gives 12 and 12, 6.051 gives 14
// and 10. A marker in a 6.05 file is refused. DATASTART may stand inside a line, and the binary
// part then begins after that line's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFirmware,
    ::testing::Values(
        ReadCase{"Marker", RomLayout{}, true, 22, 10},
        ReadCase{"NoMarkerNew", With([](RomLayout& s) { s.marker = false; }), true, 14, 10},
        ReadCase{"NoMarker6051", With([](RomLayout& s) {
                     s.marker = false;
                     s.version = 6.051f;
                 }),
                 true, 14, 10},
        ReadCase{"NoMarkerOld", With([](RomLayout& s) {
                     s.marker = false;
                     s.version = 6.04f;
                 }),
                 true, 12, 12},
        ReadCase{"MarkerOnOldVersion", With([](RomLayout& s) { s.version = 6.05f; }), false, 0, 0},
        ReadCase{"TooManyOutPorts", With([](RomLayout& s) { s.outPorts = 101; }), false, 0, 0},
        ReadCase{"TooManyInPorts", With([](RomLayout& s) { s.inPorts = 101; }), false, 0, 0},
        ReadCase{"HundredPorts", With([](RomLayout& s) { s.outPorts = 100; }), true, 100, 10},
        ReadCase{"TooManyPrintSets", With([](RomLayout& s) { s.sets = 11; }), false, 0, 0},
        ReadCase{"NegativePrintSets", With([](RomLayout& s) { s.sets = -1; }), false, 0, 0},
        ReadCase{"NoDataStart", With([](RomLayout& s) { s.text = "no start here\n"; }), false, 0, 0},
        ReadCase{"DataStartMidLine", With([](RomLayout& s) { s.text = "a\r\nxx DATASTART yy\n"; }), true, 22,
                 10},
        ReadCase{"Short", With([](RomLayout& s) { s.cutBinaryTo = 40000; }), false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareTest, MissingFileIsRefused) {
    FMCFile file;
    EXPECT_FALSE(file.ReadData((m_root.path() / "none.rom").string()));
}

TEST_F(FirmwareTest, ReleaseCopyName) {
    // Year, month and day are joined without leading zeros and the year keeps its last two digits,
    // so 2017, 2, 5 becomes 1725. The suffix goes before the extension and the folder is kept.
    EXPECT_EQ(FirmwareReleaseName("a.rom", 2017, 2, 5), "a_R_1725.rom");
    EXPECT_EQ(FirmwareReleaseName("/x/fw.rom", 2026, 11, 26), "/x/fw_R_261126.rom");
}

TEST_F(FirmwareTest, WrittenFileReadsBack) {
    FMCFile source;
    ASSERT_TRUE(source.ReadData(Write(RomLayout{})));
    std::ofstream(m_root.path() / "v.txt") << "V 1 2\n";
    std::ofstream(m_root.path() / "p.txt") << "G1 X1\nPROGEND\n";
    const std::string out = (m_root.path() / "out.rom").string();
    FMCFile written = source;
    ASSERT_TRUE(
        written.WriteText((m_root.path() / "v.txt").string(), (m_root.path() / "p.txt").string(), out));
    // Puts the source's programs back after WriteText, so that the length of 4 expected after
    // reading back comes from the source file and not from the short text in p.txt.
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 64; ++s) written.m_Program[p][s] = source.m_Program[p][s];
    ASSERT_TRUE(written.WriteData(out));
    const std::string text = zq::test::ReadFileText(out);
    // rfind with position 0 can match only at the very start, so this checks that the text opens
    // with the heading.
    EXPECT_EQ(text.rfind("System var file:", 0), 0u);
    // The breaks are a line feed followed by a carriage return in places, not the usual order, so
    // the expected text must keep them byte for byte.
    EXPECT_NE(text.find("*** System var initial Section ***\n\rV 1 2\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("\n\r\n\r*** Program Section ***\n\r\n\rDATASTART\n"), std::string::npos);
    FMCFile back;
    ASSERT_TRUE(back.ReadData(out));
    EXPECT_EQ(back.m_OutPortNum, 22);
    EXPECT_EQ(std::memcmp(back.PrintInfo, source.PrintInfo, sizeof back.PrintInfo), 0);
    EXPECT_EQ(back.ProgramLength(0), 4);
    FMCFile release;
    // Writing also leaves a second file under the release name, and that copy must be readable by
    // itself.
    ASSERT_TRUE(release.ReadData(written.m_ReleaseFileName));
    EXPECT_EQ(release.m_OutPortNum, 22);
}

class UpdateTest : public FirmwareTest {
protected:
    // The base SetUp runs first because OpenPrinter builds on it. Firmware 331 calls for 22 out
    // ports, the count in the default layout, so an unchanged file is accepted; the refusal tests
    // alter the file or this record.
    void SetUp() override {
        FirmwareTest::SetUp();
        m_printer = OpenPrinter();
        PrinterInfo record;
        record.m_nSystemType = 10005;
        record.m_nFirmwareVer = 331;
        SetLinkPrinterInfo(record);
    }
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
};

TEST_F(UpdateTest, FileGoesIntoTheRomStoreBlockByBlock) {
    const RomLayout rom;
    const Bytes file = RomFile(rom);
    EXPECT_EQ(PrinterCtrl::instance()->UpdateROM(Write(rom)), 0);
    const size_t binary = rom.text.size();
    // Start of the print information in the file: after the text come 432 bytes of parameters, 8
    // bytes, 32 ports of 8 bytes (256) and 288 heater bytes, so it lies 984 bytes into the binary
    // part.
    const size_t info = binary + 432 + 8 + 8 * 32 + 288;
    m_printer->WithState([&](peers::PrinterState& s) {
        EXPECT_EQ(s.parameterErases, 1);
        EXPECT_EQ(s.programErases, 1);
        ASSERT_EQ(s.romBlocks[5].size(), 1u);
        EXPECT_EQ(s.romBlocks[5][0], Bytes(file.begin() + static_cast<long>(info),
                                           file.begin() + static_cast<long>(info) + 148));
        ASSERT_EQ(s.romBlocks[6].size(), 2u);
        // A print set is stored as its index and then its 136 bytes. Set 1 therefore begins 148 +
        // 136 = 284 bytes after the start of the print information.
        Bytes set1 = {1};
        set1.insert(set1.end(), file.begin() + static_cast<long>(info + 148 + 136),
                    file.begin() + static_cast<long>(info + 148 + 272));
        EXPECT_EQ(s.romBlocks[6][1], set1);
        EXPECT_EQ(s.romBlocks[1][0], Pattern(432, 1));
        EXPECT_EQ(s.romBlocks[2][0], Bytes(file.begin() + static_cast<long>(binary + 440),
                                           file.begin() + static_cast<long>(binary + 440 + 176)));
        EXPECT_EQ(s.romBlocks[3][0].size(), 80u);
        EXPECT_EQ(s.romBlocks[4][0], Pattern(288, 90));
        ASSERT_EQ(s.romPrograms.size(), 2u);
        EXPECT_EQ(s.romPrograms[0].size(), 4u);
        EXPECT_EQ(s.romPrograms[1].size(), 2u);
        EXPECT_EQ(s.romPrograms[1][1][0], 102);
    });
    // Program 0 went out as packets of three and one record.
    std::vector<size_t> packets;
    // Byte 1 of a '/' frame is its record count. Four records in program 0 make packets of 3 and
    // 1, and the two in program 1 make one packet, since a packet is not shared between programs.
    for (const Bytes& f : m_printer->Frames())
        if (f[0] == '/') packets.push_back(f[1]);
    EXPECT_EQ(packets, (std::vector<size_t>{3, 1, 2}));
}

TEST_F(UpdateTest, BufferGoesInPiecesOfSixty) {
    const Bytes data = Pattern(120, 3);
    EXPECT_TRUE(WriteUpdateBuf(data.data(), 120));
    const auto frames = m_printer->Frames();
    ASSERT_EQ(frames.size(), 2u);
    // The second byte tells whether more pieces follow: 1 on the first sixty bytes, 0 on the last.
    Bytes first = {'u', 1, 60};
    first.insert(first.end(), data.begin(), data.begin() + 60);
    Bytes second = {'u', 0, 60};
    second.insert(second.end(), data.begin() + 60, data.end());
    EXPECT_EQ(frames[0], first);
    EXPECT_EQ(frames[1], second);
    // No bytes is a success that sends no frame, while 1024 bytes is refused as a whole. The frame
    // count stays at 2 after both calls.
    EXPECT_TRUE(WriteUpdateBuf(data.data(), 0));
    EXPECT_FALSE(WriteUpdateBuf(data.data(), 1024));
    EXPECT_EQ(m_printer->Frames().size(), 2u);
}

TEST_F(UpdateTest, DamagedFileIsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(UpdateROM(Write(With([](RomLayout& s) { s.outPorts = 300; }))), -1);
    EXPECT_EQ(PrinterCtrl::instance()->UpdateROM(Write(With([](RomLayout& s) { s.cutBinaryTo = 100; }))),
              -3301);
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(UpdateTest, FileForAnotherPrinterIsRefused) {
    // The type differs from the record's 10005, which is enough to refuse the file although its
    // port count fits.
    EXPECT_EQ(UpdateROM(Write(With([](RomLayout& s) { s.type = 10006; }))), -2);
    PrinterInfo record = GetLinkPrinterInfo();
    record.m_nFirmwareVer = 330;  // 14 out ports
    SetLinkPrinterInfo(record);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrinterCtrl::instance()->UpdateROM(Write(RomLayout{})), -3303);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "UpdateROM() Error, the number of IO port is not match, ROM file:22 printer:14"),
              std::string::npos);
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(UpdateTest, NetworkLinkIsNotUpdated) {
    SetWifiMode(1);
    EXPECT_EQ(PrinterCtrl::instance()->UpdateROM(Write(RomLayout{})), -3300);
    SetWifiMode(0);
    EXPECT_TRUE(m_printer->Frames().empty());
}

// Checks both edges of the middle range: 302 to 330 expect 14 out ports, 301 expects 12 and 331
// expects 22.
TEST(ExpectedOutPorts, ByFirmwareNumber) {
    EXPECT_EQ(ExpectedOutPorts(301), 12);
    EXPECT_EQ(ExpectedOutPorts(302), 14);
    EXPECT_EQ(ExpectedOutPorts(330), 14);
    EXPECT_EQ(ExpectedOutPorts(331), 22);
}

TEST_F(UpdateTest, VersionSixPointZeroFiveCountsAsNewer) {
    FMCFile file;
    ASSERT_TRUE(file.ReadData(Write(With([](RomLayout& s) {
        s.marker = false;
        s.version = 6.05f;
    }))));
    // Firmware 301 takes only files up to 6.04, so the same file is refused here before a frame
    // goes out and accepted once the link says 302.
    SetLinkFirmware(301, 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteRomParams(file));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ROM ver should be 6.04 or less"),
              std::string::npos);
    EXPECT_TRUE(m_printer->Frames().empty());
    SetLinkFirmware(302, 0, 0);
    EXPECT_TRUE(WriteRomParams(file));
}

TEST_F(UpdateTest, WrongStoredCountStopsTheUpdate) {
    m_printer->Decoder().SetOpcodeHandler('W', [](const uint8_t*, size_t, peers::PrinterState&) {
        // The reply gives a stored count of 3, low byte first, but program 0 has 4 records. The
        // mismatch ends the update with 0, after the parameter blocks have already been saved.
        return peers::Replies{{3, 0, 0, 0, 6}};
    });
    EXPECT_EQ(UpdateROM(Write(RomLayout{})), 0);
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_EQ(s.romBlocks[4].size(), 1u); });
}

TEST_F(UpdateTest, EmptyFirstProgramStoresNothing) {
    // With no program records and no print sets the update still succeeds: the program store is
    // erased once, but no '/' packet and no block of type 6 is sent.
    EXPECT_EQ(UpdateROM(Write(With([](RomLayout& s) {
                  s.programLengths = {};
                  s.sets = 0;
              }))),
              1);
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.programErases, 1);
        EXPECT_TRUE(s.romPrograms.empty());
        EXPECT_EQ(s.romBlocks.count(6), 0u);
    });
    for (const Bytes& f : m_printer->Frames()) EXPECT_NE(f[0], '/');
}

}  // namespace

// Each saved update block and each stored program is one step: the default file has five
// blocks, two print sets and two programs.
TEST_F(UpdateTest, ProgressCountsSavedBlocksAndStoredPrograms) {
    std::vector<int> seen;
    std::vector<size_t> savesAtEach;
    EXPECT_EQ(UpdateROM(Write(RomLayout{}),
                        [&](int percent) {
                            seen.push_back(percent);
                            size_t saves = 0;
                            // Counts the saving frames seen so far, 'U' for a block and 'W' for a
                            // program. Taken inside the callback, it proves that a step is
                            // reported after its save has gone out, not before.
                            for (const Bytes& f : m_printer->Frames()) saves += f[0] == 'U' || f[0] == 'W';
                            savesAtEach.push_back(saves);
                        }),
              1);
    // Nine steps with the percentage rounded down: step 1 is 100 / 9 = 11, step 8 is 88 and step 9
    // is 100. The 0 comes before the first save.
    EXPECT_EQ(seen, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
    EXPECT_EQ(savesAtEach, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(UpdateTest, ProgressStopsWhereTheUpdateFailed) {
    m_printer->Decoder().SetOpcodeHandler('W', [](const uint8_t*, size_t, peers::PrinterState&) {
        return peers::Replies{{3, 0, 0, 0, 6}};
    });
    std::vector<int> seen;
    EXPECT_EQ(
        PrinterCtrl::instance()->UpdateROM(Write(RomLayout{}), [&](int percent) { seen.push_back(percent); }),
        -3300);
    // The seven blocks were saved; the first program was refused.
    ASSERT_FALSE(seen.empty());
    // Seven of nine steps were finished, and 700 / 9 rounds down to 77. The refused program adds
    // no report, so the last value shows how far the update got.
    EXPECT_EQ(seen.back(), 77);
}
