// The printer sheet's job and material panes in the real program under xvfb-run: a script
// that only the test injects links the emulated printer on loopback, reprints a job of its
// list and deletes one, has a copy count out of range refused, and reads the materials; the
// test checks the page's reports against the words the emulated printer received and the
// jobs it keeps.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "road_material.h"
#include "road_printer.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

std::vector<std::vector<uint8_t>> WordsOf(const peers::WordState& state, uint8_t id) {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& word : state.words)
        if (word.size() > 1 && word[1] == id) found.push_back(word);
    return found;
}

int32_t I32(const std::vector<uint8_t>& word, size_t at) {
    int32_t value = 0;
    if (word.size() >= at + 4) std::memcpy(&value, word.data() + at, 4);
    return value;
}

class PrinterJobsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.path() / "config");
        zq::test::WriteFixtureMaterial();
        m_road = zq::test::StartRoadPrinter();
        ASSERT_NE(m_road.port, 0);
        ASSERT_TRUE(m_road.printer);
        // One job of one task waits on the printer.
        m_road.words->With([](peers::WordState& s) {
            peers::StoredTask task;
            task.id = 1;
            // Named by its task file, as this program uploads it.
            task.name = "bracket.tsk0";
            task.bytes = {1, 2, 3};
            s.tasks.push_back(task);
            peers::StoredJob job;
            job.id = 1;
            job.taskIds = {1};
            job.copies = 1;
            s.jobs.push_back(job);
        });
    }

    void TearDown() override {
        if (m_road.printer) m_road.printer->Stop();
    }

    void Launch(const std::string& road, const std::string& panelAnswer = "") {
        const std::string script = zq::test::WriteDriverScript(
            m_root.path() / "driver.js", "var ROAD = " + road + ";", ZQ_TEST_PRINTER_JOBS_DRIVER);
        std::vector<std::string> settings = {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
                                             "ZQSTUDIO_TEST_LAN_PORT=" + std::to_string(m_road.port)};
        if (!panelAnswer.empty()) settings.push_back("ZQSTUDIO_TEST_OPEN_PANEL=" + panelAnswer + "\n");
        m_program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {}, settings);
    }

    std::string AllLines() const {
        const peers::WordState words = m_road.words->Snapshot();
        std::string text = "printer: " + std::to_string(words.words.size()) + " words, " +
                           std::to_string(words.jobs.size()) + " jobs\n";
        for (const auto& line : m_program.ReportLines()) text += line + "\n";
        return text;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    zq::test::RoadPrinter m_road;
};

TEST_F(PrinterJobsWindowTest, AJobIsReprintedAndAnotherDeletedFromTheList) {
    Launch(R"({printer: "700", job: "1", copies: 2})");
    const std::string end = m_program.WaitForLine({"title jobs:"}, 150s);
    ASSERT_EQ(end, "title jobs:done") << AllLines();

    // Listed by the model's name, not its task file's.
    EXPECT_TRUE(m_program.HasLine("title step:listed bracket")) << AllLines();
    // The fixture's PLA has one set of normal quality (0) per nozzle at 0.2 mm; its loop width
    // is offered with the widths around it.
    const std::string options = m_program.WaitForLine({"title step:options "}, 1s);
    ASSERT_FALSE(options.empty()) << AllLines();
    const double width = std::atof(options.c_str() + std::strlen("title step:options "));
    EXPECT_GT(width, 0.1) << options;
    EXPECT_LT(width, 2.0) << options;
    EXPECT_NE(options.find(" mm ("), std::string::npos) << options;
    EXPECT_EQ(options.substr(options.size() - 4), " | 0") << options;
    EXPECT_TRUE(m_program.HasLineStarting("title step:reprinted 2")) << AllLines();
    // The copy count out of range was refused on the page: one reprint word only.
    EXPECT_TRUE(m_program.HasLineStarting("title step:refused Not a number in range")) << AllLines();
    const peers::WordState words = m_road.words->Snapshot();
    const auto reprints = WordsOf(words, 0x16);
    ASSERT_EQ(reprints.size(), 1u) << AllLines();
    EXPECT_EQ(reprints[0][2], 2) << "the copies of the reprint";
    EXPECT_EQ(reprints[0][3], 1) << "the count of its tasks";
    EXPECT_EQ(I32(reprints[0], 4), 1) << "the task reprinted";

    // The first job was deleted from the current list; the reprint's job is left.
    const auto deletes = WordsOf(words, 0x0C);
    ASSERT_EQ(deletes.size(), 1u) << AllLines();
    EXPECT_EQ(I32(deletes[0], 2), 1);
    ASSERT_EQ(words.jobs.size(), 1u);
    EXPECT_EQ(words.jobs[0].id, 2);
    EXPECT_EQ(words.jobs[0].taskIds, std::vector<int32_t>{1});
    EXPECT_EQ(words.jobs[0].copies, 2);
    EXPECT_TRUE(m_program.HasLineStarting("title step:deleted left 2 × 2")) << AllLines();
    // Every change was made under the printer's control access.
    EXPECT_GE(words.accessRequests.size(), 2u);

    // The materials pane lists the fixture's PLA as the one in the printer.
    EXPECT_TRUE(m_program.HasLineStarting("title step:materials PLA")) << AllLines();
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

TEST_F(PrinterJobsWindowTest, AReprintThePrinterRefusesFailsOnThePageInWords) {
    m_road.words->With([](peers::WordState& s) { s.faults.grantAccess = false; });
    Launch(R"({printer: "700", job: "1", refused: true})");
    const std::string end = m_program.WaitForLine({"title jobs:"}, 150s);
    ASSERT_EQ(end, "title jobs:done") << AllLines();
    const std::string failed = m_program.WaitForLine({"title step:reprint-failed "}, 1s);
    // "Reprint: <the reason>", the job still listed.
    EXPECT_NE(failed.find("Reprint: "), std::string::npos) << AllLines();
    EXPECT_GT(failed.size(), std::string("title step:reprint-failed Reprint: ").size() + 3) << failed;
    EXPECT_NE(failed.find("| jobs 1"), std::string::npos) << failed;
    const peers::WordState words = m_road.words->Snapshot();
    EXPECT_TRUE(WordsOf(words, 0x16).empty()) << "a reprint was sent without control access";
    EXPECT_EQ(words.jobs.size(), 1u);
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

// A firmware update needs the USB link: over the network it is refused before anything is
// written, the page shows why, and the program goes on.
TEST_F(PrinterJobsWindowTest, AFirmwareFileOverTheNetworkLinkIsRefusedInWords) {
    const fs::path rom = m_root.path() / "update.rom";
    std::ofstream(rom) << "not written\n";
    Launch(R"({printer: "700", firmware: true})", rom.string());
    const std::string end = m_program.WaitForLine({"title jobs:"}, 150s);
    ASSERT_EQ(end, "title jobs:done") << AllLines();
    // The page says in words what the program's dialog said.
    const std::string prefix = "title step:firmware Printer files: ";
    const std::string shown = m_program.WaitForLine({prefix}, 1s);
    ASSERT_FALSE(shown.empty()) << AllLines();
    const std::string alert = m_program.WaitForLine({"alert "}, 1s);
    const std::string reason = shown.substr(prefix.size());
    EXPECT_GT(reason.size(), 10u) << shown;
    EXPECT_NE(alert.find("|" + reason + "|"), std::string::npos) << alert << "\n" << shown;
    m_road.printer->WithState([](peers::PrinterState& s) {
        EXPECT_TRUE(s.romBlocks.empty());
        EXPECT_TRUE(s.updateBuffer.empty());
        EXPECT_EQ(s.parameterErases, 0);
        EXPECT_EQ(s.programErases, 0);
    });
    EXPECT_TRUE(m_program.HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
