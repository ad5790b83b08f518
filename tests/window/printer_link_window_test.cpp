// The printer sheet in the real program under xvfb-run: a script that only the test injects
// finds the emulated network printer (127.0.0.2, discovery on loopback only) in the sheet's
// list and links it with its password after a wrong one, reads its information, sets its
// access password and a fixed address of its wireless interface, prints the opened cube and
// follows it in the live status pane (progress, temperatures, time left, the job's name) with
// pause, resume and stop; the test checks the page's reports against what the emulated
// printer received. Then the same print with the link dropped in the middle: the page says
// so, stays usable and links again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docs_picture.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/word_decoder.h"
#include "program_under_test.h"
#include "road_material.h"
#include "road_printer.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

constexpr uint8_t kControlWord = 0x22;  // action 1 pause, 2 stop, 3 resume

// The printer's status block as the network link reads it: state, status code, layer,
// time left x 256 + percent done, temperatures x 50 (nozzle 1, nozzle 2, plate).
void SetWork(peers::PrinterState& s, int code, int percent, double nozzle, double plate, int left) {
    s.systemVariables[16] = code;
    s.systemVariables[0] = code == 1 ? 3 : 2;
    s.statusBlock[0] = static_cast<uint8_t>(s.systemVariables[0]);
    s.statusBlock[1] = static_cast<uint8_t>(code);
    const int16_t layer = 12;
    std::memcpy(&s.statusBlock[2], &layer, 2);
    const int32_t work = code == 1 ? 0 : left * 256 + percent;
    std::memcpy(&s.statusBlock[6], &work, 4);
    const int16_t temperatures[3] = {static_cast<int16_t>(nozzle * 50), 0, static_cast<int16_t>(plate * 50)};
    std::memcpy(&s.statusBlock[10], temperatures, sizeof temperatures);
}

class PrinterLinkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cube = m_root.path() / "cube.stl";
        zq::test::WriteAsciiCubeStl(m_cube, 20);
        fs::create_directories(m_root.path() / "config");
        zq::test::WriteFixtureMaterial();
        StartPrinter();
    }
    void TearDown() override {
        if (m_printer) m_printer->Stop();
    }

    void StartPrinter() {
        m_port = peers::PickDiscoveryPort();
        ASSERT_NE(m_port, 0);
        m_printer = zq::test::MakeRoadPrinter(m_port, u"Sheet printer", "road-pw", m_words);
        m_words->With([](peers::WordState& s) {
            // The printer names the job by its task file, as it was uploaded.
            s.currentJobName = "cube.tsk0";
            s.networkInfo[0] = R"({"state":"0","ssid":"Workshop","ip":"127.0.0.2","mask":"255.0.0.0",)"
                               R"("gate":"127.0.0.1","dns":"127.0.0.1","mac":"02:00:00:00:07:00"})";
            s.networkInfo[1] = s.networkInfo[0];
            s.accessPoints = {R"({"name":"Workshop|Office","state":"1|1"})"};
            s.emailAnswer = R"({"Server":"127.0.0.1","Port":"25","Type":"none","User":"shop",)"
                            R"("Password":"mail-secret","Recipient":"owner@localhost"})";
        });
        ASSERT_TRUE(m_printer->StartLan());
    }

    void Launch(const std::string& road) {
        const std::string script = zq::test::WriteDriverScript(
            m_root.path() / "driver.js", "var ROAD = " + road + ";", ZQ_TEST_PRINTER_LINK_DRIVER);
        m_program.Launch(
            ZQ_TEST_PACKAGE_PAGE_RESOURCES, {},
            {"ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string(), "ZQSTUDIO_TEST_PAGE_SCRIPT=" + script,
             "ZQSTUDIO_TEST_OPEN_PANEL=" + m_cube.string() + "\n", "ZQSTUDIO_TEST_DIALOGS=1",
             "ZQSTUDIO_TEST_LAN_PORT=" + std::to_string(m_port)});
    }

    // The control words of one action the printer received.
    size_t ControlWords(uint8_t action) const {
        const peers::WordState w = m_words->Snapshot();
        return static_cast<size_t>(
            std::count_if(w.words.begin(), w.words.end(), [&](const std::vector<uint8_t>& word) {
                return word.size() > 2 && word[1] == kControlWord && word[2] == action;
            }));
    }

    // Plays the printer while the page works: it starts printing the job it got, moves on
    // after the page's first report, and follows the control words; or drops the link.
    std::string WaitForEnd(bool lose) {
        int phase = 0;
        return m_program.WaitForLine({"title link:"}, 240s, [&] {
            if (phase == 0 && !m_words->Snapshot().jobs.empty()) {
                phase = 1;
                m_printer->WithState([](peers::PrinterState& s) { SetWork(s, 2, 40, 210, 60, 90); });
            } else if (phase == 1 && m_program.HasLineStarting("title step:watch1")) {
                phase = 2;
                if (lose) {
                    m_printer->DropConnection();
                    return;
                }
                m_printer->WithState([](peers::PrinterState& s) { SetWork(s, 2, 60, 215, 61, 45); });
            } else if (phase == 2 && !lose && ControlWords(1) > 0) {
                phase = 3;
                m_printer->WithState([](peers::PrinterState& s) { SetWork(s, 3, 60, 215, 61, 45); });
            } else if (phase == 3 && !lose && ControlWords(3) > 0) {
                phase = 4;
                m_printer->WithState([](peers::PrinterState& s) { SetWork(s, 2, 60, 215, 61, 45); });
            } else if (phase == 4 && ControlWords(2) > 0) {
                phase = 5;
                m_printer->WithState([](peers::PrinterState& s) { SetWork(s, 1, 0, 200, 60, 0); });
            }
        });
    }

    // What follows `prefix` in the first report line that starts with it.
    std::string Line(const std::string& prefix) const {
        const std::string line = m_program.FirstLineStarting(prefix);
        return line.empty() ? line : line.substr(prefix.size());
    }
    std::string AllLines() const { return m_program.ReportText(); }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt", m_shot = m_root.path() / "shot.png", m_cube;
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    uint16_t m_port = 0;
    std::unique_ptr<peers::PrinterEmulator> m_printer;
    std::shared_ptr<peers::WordDecoder> m_words;
};

TEST_F(PrinterLinkWindowTest, LinksWithThePasswordSetsTheNetworkAndFollowsThePrint) {
    Launch(
        R"({printer: "700", password: "road-pw", wrong: "not-it", address: "127.0.0.9", mailSecret: "mail-secret",)"
        R"( recipient: "shop@localhost", newSecret: "new-secret"})");
    ASSERT_EQ(WaitForEnd(false), "title link:done") << AllLines();

    // The wrong password linked nothing and was refused in words; the right one linked, and
    // the field was emptied.
    EXPECT_EQ(Line("title step:refused ").rfind("none | ", 0), 0u) << AllLines();
    const std::string linked = Line("title step:linked ");
    EXPECT_NE(linked.find("| password field \"\""), std::string::npos) << AllLines();

    const std::string info = Line("title step:info ");
    EXPECT_EQ(info.rfind("serial 700 ", 0), 0u) << info;
    EXPECT_NE(info.find(" module 66821 "), std::string::npos) << info;

    // The access points the printer's module sees.
    EXPECT_EQ(Line("title step:aps "), "Workshop,Office") << AllLines();

    // The user's own list took the printer by its address and gave it up again.
    EXPECT_EQ(Line("title step:own-added "), "1") << AllLines();
    EXPECT_EQ(Line("title step:own-removed "), "0") << AllLines();

    // The access password lives in the Wi-Fi module, reached over USB only; one longer than
    // the printer keeps is refused on the page.
    EXPECT_FALSE(Line("title step:access ").empty());
    EXPECT_FALSE(Line("title step:access-long ").empty());

    // The wireless interface as the printer told it; the fixed address it got, the refused
    // one never.
    EXPECT_EQ(Line("title step:interface "), "Workshop 127.0.0.2");
    const peers::WordState words = m_words->Snapshot();
    ASSERT_EQ(words.staticSettings.size(), 1u) << AllLines();
    EXPECT_NE(words.staticSettings[0].find("\"127.0.0.9\""), std::string::npos) << words.staticSettings[0];
    EXPECT_NE(words.staticSettings[0].find("\"state\":\"1\""), std::string::npos) << words.staticSettings[0];

    // The e-mail settings: read without their password, saved with the new recipient and
    // password, which the page did not keep; the save's answer is said on the page.
    EXPECT_EQ(Line("title step:mail-read "), "127.0.0.1 25 owner@localhost | in page no") << AllLines();
    EXPECT_EQ(Line("title step:mail-saved "), "1 The e-mail settings are saved | in page no") << AllLines();
    const std::vector<std::string> mails = m_words->Snapshot().emailTexts;
    ASSERT_FALSE(mails.empty());
    EXPECT_NE(mails.back().find("shop@localhost"), std::string::npos) << mails.back();
    EXPECT_NE(mails.back().find("new-secret"), std::string::npos) << mails.back();

    // The live pane followed the print: 40 % at 210 °C, then 60 % at 215 °C with more samples.
    const std::string first = Line("title step:watch1 "), second = Line("title step:watch2 ");
    EXPECT_EQ(first.rfind("percent 40 nozzle 210.0 plate 60.0 left 1 h 30 min job cube ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("percent 60 nozzle 215.0 plate 61.0 left 45 min job cube ", 0), 0u) << second;
    auto samples = [](const std::string& report) {
        const size_t at = report.find(" samples ");
        return at == std::string::npos ? 0 : std::stoi(report.substr(at + 9));
    };
    EXPECT_GT(samples(second), samples(first));
    // The sheet's live pane on the screen, drawn after that report.
    std::istringstream shot(Line("screenshot "));
    int x = 0, y = 0, width = 0, height = 0;
    std::string state, tag;
    shot >> state >> x >> y >> width >> height >> tag;
    EXPECT_EQ(state + " " + tag, "ok printer-sheet") << AllLines();
    zq::test::KeepDocsPicture(m_shot.string() + ".printer-sheet.png", x, y, width, height,
                              "printer-sheet.png");

    // One pause, one resume and one stop reached the printer, in that order on the page.
    // The side panel's print line follows the printer: paused while paused, nothing of the
    // job once it was stopped.
    EXPECT_EQ(Line("title step:paused "), "Paused | Layer 12 · Paused") << AllLines();
    EXPECT_EQ(Line("title step:resumed "), "Printing | Layer 12 · Printing") << AllLines();
    EXPECT_EQ(Line("title step:stopped "), "Idle |") << AllLines();
    EXPECT_EQ(ControlWords(1), 1u);
    EXPECT_EQ(ControlWords(3), 1u);
    EXPECT_EQ(ControlWords(2), 1u);
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterLinkWindowTest, ALinkLostDuringThePrintIsToldAndALaterLinkWorks) {
    Launch(R"({printer: "700", password: "road-pw", lose: true})");
    ASSERT_EQ(WaitForEnd(true), "title link:done") << AllLines();
    EXPECT_NE(Line("title step:lost ").find("The link to the printer was lost"), std::string::npos)
        << AllLines();
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable"));
    EXPECT_TRUE(m_program.HasLineStarting("title step:relinked"));
    EXPECT_GE(m_printer->ConnectionsMade(), 2);
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
