// The printer pages over USB in the real program under xvfb-run: the test serves its
// emulated classic printer over a Unix socket that the program takes for its USB bus, and a
// script that only the test injects links it from the printer panel and runs a firmware file
// from the printer files tab. The progress bar rises while the printer receives the update
// blocks; when the printer drops the link in the middle the page says why in words, the
// program stays usable and links the printer again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "peers/printer_emulator/emulated_printers.h"
#include "peers/printer_emulator/usb_adapter.h"
#include "peers/printer_emulator/usb_socket_server.h"
#include "printjob/printer_link_fixture.h"
#include "program_under_test.h"
#include "support/rom_file.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

// The progress values of "title step:progress ...": numbers while running, the last with
// its end (":done" or ":failed").
std::vector<std::string> Words(const std::string& line, const std::string& prefix) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(std::min(line.size(), prefix.size())));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

constexpr double kNozzleHeight = 139.5;
constexpr int32_t kPla = 0x010100;  // the maker's PLA

// Data block 15: tag 123457 (f32), three f32 amounts, the loaded material's id and two words.
std::vector<uint8_t> LoadedMaterialBlock(int32_t material) {
    std::vector<uint8_t> b(28, 0);
    const float values[4] = {123457.0f, 0.5f, 0.0f, 0.5f};
    std::memcpy(b.data(), values, sizeof values);
    std::memcpy(b.data() + 16, &material, 4);
    return b;
}

class PrinterUsbWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.path() / "config");
        m_bus = std::make_shared<peers::EmulatedUsbBus>();
        peers::UsbIdentity id;
        id.serial = "800";
        m_printer = m_bus->AddPrinter(id);
        m_printer->WithState([](peers::PrinterState& s) {
            // A classic ZQ Petit (type 10005) whose firmware takes 22 out ports, just switched
            // on: not homed yet (status 0), as a firmware update needs it; no fault, its nozzle
            // height measured and PLA loaded, as a printer in use has them.
            zq::test::LoadInformation(s, 800, 10005, 500);
            s.firmwareNumber = 331;
            s.systemVariables[0] = 3;
            s.systemVariables[16] = 0;
            s.statusBlock[0] = 3;
            s.statusBlock[1] = 0;
            zq::peers::LoadNozzleHeight(s, kNozzleHeight);
            s.dataBlocks[15] = LoadedMaterialBlock(kPla);
        });
        m_server = std::make_unique<peers::UsbSocketServer>(m_bus, m_root.path() / "usb.sock");
        ASSERT_TRUE(m_server->Listening());
        // A closed connection is the cable pulled: replies still queued for it go with it.
        m_server->OnClosed([printer = m_printer] {
            printer->Unplug();
            printer->Plug();
        });
        // The firmware file, from the file layout: 22 out and 10 in ports, two print sets,
        // programs of 4 and 2 records.
        const auto bytes = zq::test::RomFile(zq::test::RomLayout{});
        std::ofstream(m_rom, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void TearDown() override { m_server.reset(); }

    // The printer's built-in save of an update block, with the link cut at the save given.
    void DropAtSave(int save) {
        auto saves = std::make_shared<std::atomic<int>>(0);
        peers::UsbSocketServer* server = m_server.get();
        // Under the printer's lock: its server thread already answers frames.
        m_printer->WithState([&](peers::PrinterState&) {
            m_printer->Decoder().SetOpcodeHandler(
                'U', [saves, save, server](const uint8_t* f, size_t, peers::PrinterState& s) {
                    if (saves->fetch_add(1) + 1 == save) {
                        server->DropConnection();
                        return peers::Replies{};
                    }
                    s.romBlocks[f[1]].push_back(s.updateBuffer);
                    return peers::Replies{{1, 0, 0, 0, 6}};
                });
        });
    }

    void Launch(const std::string& road) {
        const std::string script = zq::test::WriteDriverScript(
            m_root.path() / "driver.js", "var ROAD = " + road + ";", ZQ_TEST_PRINTER_USB_DRIVER);
        m_program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {},
                         {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=first",
                          "ZQSTUDIO_TEST_USB_SOCKET=" + m_server->Path().string(),
                          "ZQSTUDIO_TEST_OPEN_PANEL=" + m_rom.string() + "\n"});
    }

    std::string AllLines() const {
        std::string text = "connections " + std::to_string(m_server->Connections()) + "\n";
        for (const auto& line : m_program.ReportLines()) text += line + "\n";
        return text;
    }

    // The progress the page showed, checked to rise.
    std::vector<std::string> Progress() {
        const std::string prefix = "title step:progress ";
        const std::string line = m_program.WaitForLine({prefix}, 1s);
        EXPECT_FALSE(line.empty()) << AllLines();
        const std::vector<std::string> values = Words(line, prefix);
        int last = -1;
        for (const std::string& v : values) {
            const int percent = std::atoi(v.c_str());
            EXPECT_GE(percent, last) << line;
            last = percent;
        }
        return values;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt";
    fs::path m_rom = m_root.path() / "update.rom";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    std::shared_ptr<peers::EmulatedUsbBus> m_bus;
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    std::unique_ptr<peers::UsbSocketServer> m_server;
};

TEST_F(PrinterUsbWindowTest, TheFirmwareGoesOverUsbWhileTheBarRises) {
    Launch(R"({printer: "800"})");
    const std::string end = m_program.WaitForLine({"title usb:"}, 200s);
    ASSERT_EQ(end, "title usb:done") << AllLines();

    const std::vector<std::string> progress = Progress();
    ASSERT_GE(progress.size(), 3u) << AllLines();
    EXPECT_EQ(progress.back(), "100:done");
    int between = 0;
    for (const std::string& v : progress) between += std::atoi(v.c_str()) > 0 && std::atoi(v.c_str()) < 100;
    EXPECT_GE(between, 2) << "the bar did not rise step by step";
    // The end in words on the page, the same words as the program's success dialog; before it
    // the question naming the file was answered YES.
    const std::string prefix = "title step:words Firmware updated: ";
    const std::string words = m_program.WaitForLine({prefix}, 1s);
    ASSERT_FALSE(words.empty()) << AllLines();
    const std::string said = words.substr(prefix.size());
    EXPECT_GT(said.size(), 10u) << words;
    bool asked = false, told = false;
    for (const std::string& line : m_program.ReportLines()) {
        if (line.rfind("alert ", 0) != 0) continue;
        asked = asked || line.find(": update.ROM?") != std::string::npos;
        told = told || line.find("|" + said + "|") != std::string::npos;
    }
    EXPECT_TRUE(asked) << AllLines();
    EXPECT_TRUE(told) << AllLines();

    // The printer received every block of the file and both programs.
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.parameterErases, 1);
        EXPECT_EQ(s.programErases, 1);
        EXPECT_EQ(s.romBlocks[1].size(), 1u);
        EXPECT_EQ(s.romBlocks[1][0], zq::test::Pattern(432, 1));
        EXPECT_EQ(s.romBlocks[2].size(), 1u);
        EXPECT_EQ(s.romBlocks[2][0].size(), 8u * 22);
        EXPECT_EQ(s.romBlocks[3][0].size(), 8u * 10);
        EXPECT_EQ(s.romBlocks[4][0], zq::test::Pattern(288, 90));
        EXPECT_EQ(s.romBlocks[5][0].size(), 148u);
        EXPECT_EQ(s.romBlocks[6].size(), 2u);
        ASSERT_EQ(s.romPrograms.size(), 2u);
        EXPECT_EQ(s.romPrograms[0].size(), 4u);
        EXPECT_EQ(s.romPrograms[1].size(), 2u);
    });
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterUsbWindowTest, ALinkDroppedInTheUpdateFailsInWordsAndLinksAgain) {
    // The information block and a print set are saved; the link goes at the second set.
    DropAtSave(3);
    Launch(R"({printer: "800", relink: true})");
    const std::string end = m_program.WaitForLine({"title usb:"}, 200s);
    ASSERT_EQ(end, "title usb:done") << AllLines();

    const std::vector<std::string> progress = Progress();
    ASSERT_FALSE(progress.empty()) << AllLines();
    const std::string& last = progress.back();
    EXPECT_NE(last.find(":failed"), std::string::npos) << last;
    EXPECT_LT(std::atoi(last.c_str()), 100) << last;
    // "Firmware update failed: <the reason>", the reason in words.
    const std::string prefix = "title step:words Firmware update failed: ";
    const std::string words = m_program.WaitForLine({prefix}, 1s);
    ASSERT_FALSE(words.empty()) << AllLines();
    EXPECT_GT(words.size(), prefix.size() + 5) << words;

    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.romBlocks[5].size(), 1u);
        EXPECT_EQ(s.romBlocks[6].size(), 1u);
        EXPECT_TRUE(s.romBlocks[1].empty()) << "blocks were saved after the link was gone";
        EXPECT_TRUE(s.romPrograms.empty());
    });
    // The later link went over a new connection.
    EXPECT_TRUE(m_program.HasLineStarting("title step:relinked")) << AllLines();
    EXPECT_GE(m_server->Connections(), 2) << AllLines();
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterUsbWindowTest, TheLinkedPetitReadsAsItIsAndRefusesFilamentInWords) {
    Launch(R"({printer: "800", look: true})");
    const std::string end = m_program.WaitForLine({"title usb:"}, 200s);
    ASSERT_EQ(end, "title usb:done") << AllLines();

    // Status 0 in words (the printer is on and not homed), not a busy code; the model by its
    // name in the model table, the nozzle height the printer holds, and no number for a
    // network module a USB printer does not have.
    EXPECT_TRUE(m_program.HasLineStarting("title step:status Switched on, not homed")) << AllLines();
    const std::string info = m_program.WaitForLine({"title step:info "}, 1s);
    EXPECT_EQ(info, "title step:info ZQ Petit|139.5|Not available") << AllLines();
    // Load filament before homing is refused with the reason in words.
    const std::string prefix = "title step:filament filament-load failed|";
    const std::string filament = m_program.WaitForLine({prefix}, 1s);
    ASSERT_FALSE(filament.empty()) << AllLines();
    EXPECT_EQ(filament.substr(prefix.size())
                  .rfind("Filament is loaded or unloaded only while the printer is idle", 0),
              0u)
        << filament;
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
