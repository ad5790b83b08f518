// The whole road through the program's own pages in the real program under xvfb-run: a
// script that only the test injects clicks the main page's controls (open with a scripted
// panel answer, move, arrange, slice, preview a layer, find and link a network printer on
// loopback, print, watch the status, stop) and reports each step through the page title;
// the test checks the page's reports against the program's scene and what the emulated
// printer received. The same road with a broken model file first, and with the printer gone
// in the middle of the upload.

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "docs_picture.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printjob/printer_link_fixture.h"
#include "program_under_test.h"
#include "road_material.h"
#include "road_printer.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

// A 20 mm cube standing on the plate, as a binary STL (few layers at the default thickness).
void WriteCube(const fs::path& path) {
    const float s = 20;
    const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ofstream out(path, std::ios::binary);
    const char header[80] = "road cube";
    out.write(header, 80);
    const uint32_t count = 12;
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& f : faces) {
        const float normal[3] = {0, 0, 0};
        out.write(reinterpret_cast<const char*>(normal), 12);
        for (int i : f) out.write(reinterpret_cast<const char*>(v[i]), 12);
        const uint16_t attribute = 0;
        out.write(reinterpret_cast<const char*>(&attribute), 2);
    }
}

struct Box {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
};

// "screenshot <ok|failed> <x> <y> <width> <height> <tag>": the window's place in the picture
// kept beside the screenshot as ".<tag>.png".
struct ShotLine {
    bool ok = false;
    int x = 0, y = 0, width = 0, height = 0;
};

struct SceneLine {
    int models = -1, previewFirst = -1, previewLast = -1;
    Box box;
};

class PageRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_shot = m_root.path() / "shot.png";
        m_cube = m_root.path() / "cube.stl";
        m_broken = m_root.path() / "broken.stl";
        WriteCube(m_cube);
        zq::test::WriteTruncatedBinaryStl(m_broken);
        fs::create_directories(m_root.path() / "config");
        WriteMaterial();
    }

    void WriteMaterial() { zq::test::WriteFixtureMaterial(); }

    void TearDown() override {
        if (m_printer) m_printer->Stop();
    }

    // The emulated network-generation printer at 127.0.0.2, serial 700.
    void StartPrinter() {
        zq::test::RoadPrinter road = zq::test::StartRoadPrinter();
        ASSERT_NE(road.port, 0);
        ASSERT_TRUE(road.printer);
        m_port = road.port;
        m_printer = std::move(road.printer);
        m_words = std::move(road.words);
    }

    void Launch(const std::string& road, const std::vector<fs::path>& panelAnswers) {
        const std::string script = zq::test::WriteDriverScript(
            m_root.path() / "driver.js", "var ROAD = " + road + ";", ZQ_TEST_ROAD_DRIVER);
        std::string answers;
        for (const auto& p : panelAnswers) answers += p.string() + "\n";
        std::vector<std::string> settings = {
            "ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string(), "ZQSTUDIO_TEST_PAGE_SCRIPT=" + script,
            "ZQSTUDIO_TEST_OPEN_PANEL=" + answers, "ZQSTUDIO_TEST_DIALOGS=1"};
        if (m_port != 0) settings.push_back("ZQSTUDIO_TEST_LAN_PORT=" + std::to_string(m_port));
        m_program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {}, settings);
    }

    std::vector<std::string> ReportLines() const { return m_program.ReportLines(); }
    bool HasLineStarting(const std::string& prefix) const { return m_program.HasLineStarting(prefix); }
    std::string WaitForLine(const std::vector<std::string>& prefixes, std::chrono::milliseconds timeout = 60s,
                            const std::function<void()>& tick = {}) {
        return m_program.WaitForLine(prefixes, timeout, tick);
    }
    int CloseAndWait() { return m_program.CloseAndWait(); }

    // Meanwhile the emulated printer starts printing the job it was given: layer 12, 40 % done.
    std::string WaitForEnd(std::chrono::milliseconds timeout = 150s) {
        bool printing = false;
        return WaitForLine({"title road:"}, timeout, [&] {
            if (printing || !m_words || m_words->Snapshot().jobs.empty()) return;
            printing = true;
            m_printer->WithState([](peers::PrinterState& s) {
                s.systemVariables[16] = 2;
                s.statusBlock[1] = 2;
            });
        });
    }

    SceneLine Scene(const std::string& tag) const {
        SceneLine scene;
        const std::string prefix = "scene " + tag + " ";
        for (const auto& line : ReportLines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            std::istringstream in(line.substr(prefix.size()));
            std::string word;
            in >> word >> scene.models >> word >> scene.previewFirst >> word >> scene.previewLast >> word >>
                scene.box.x0 >> scene.box.y0 >> scene.box.z0 >> scene.box.x1 >> scene.box.y1 >> scene.box.z1;
        }
        return scene;
    }

    // The report of the road's shot `tag` (the driver waits for each before it goes on).
    ShotLine Shot(const std::string& tag) const {
        ShotLine shot;
        const std::string suffix = " " + tag;
        for (const auto& line : ReportLines()) {
            if (line.rfind("screenshot ", 0) != 0 || line.size() < suffix.size() ||
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::istringstream fields(line.substr(11));
            std::string state;
            fields >> state >> shot.x >> shot.y >> shot.width >> shot.height;
            shot.ok = state == "ok";
        }
        return shot;
    }

    std::string AllLines() const {
        std::string text;
        if (m_words) {
            const peers::WordState w = m_words->Snapshot();
            text += "printer: " + std::to_string(w.words.size()) + " words, " +
                    std::to_string(w.tasks.size()) + " tasks, " + std::to_string(w.jobs.size()) +
                    " jobs, upload " + std::to_string(m_words->PendingUpload().size()) + " bytes\n";
        }
        return text + m_program.ReportText();
    }

    // Opened, moved by 10 mm in X, a refused input left it there, arranged back; sliced and
    // previewed up to layer k.
    void ExpectSceneRoad() {
        const SceneLine start = Scene("start"), opened = Scene("opened"), moved = Scene("moved"),
                        unchecked = Scene("unchecked"), arranged = Scene("arranged"),
                        preview = Scene("preview");
        EXPECT_EQ(start.models, 0);
        EXPECT_EQ(opened.models, 1);
        EXPECT_NEAR(opened.box.x1 - opened.box.x0, 20, 0.01);
        EXPECT_NEAR(opened.box.z0, 0, 0.01);
        EXPECT_NEAR(moved.box.x0, opened.box.x0 + 10, 0.01);
        EXPECT_NEAR(moved.box.y0, opened.box.y0, 0.01);
        EXPECT_NEAR(unchecked.box.x0, moved.box.x0, 0.001) << "an unchecked value reached the scene";
        EXPECT_EQ(arranged.models, 1);
        EXPECT_NEAR(arranged.box.x1 - arranged.box.x0, 20, 0.01);
        EXPECT_GT(std::abs(arranged.box.cx() - moved.box.cx()) + std::abs(arranged.box.cy() - moved.box.cy()),
                  1)
            << "arranging left the moved model where it was";
        // The page's layer k is the scene's last preview layer.
        const std::string step = WaitForLine({"title step:preview "}, 1s);
        ASSERT_FALSE(step.empty());
        const int k = std::stoi(step.substr(std::string("title step:preview ").size()));
        EXPECT_GT(k, 0);
        EXPECT_EQ(preview.previewLast, k);
        EXPECT_EQ(preview.previewFirst, 0);
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt", m_shot, m_cube, m_broken;
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    uint16_t m_port = 0;
    std::unique_ptr<peers::PrinterEmulator> m_printer;
    std::shared_ptr<peers::WordDecoder> m_words;
};

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
}

TEST_F(PageRoadTest, OpenArrangeSlicePreviewPrintAndStopThroughThePage) {
    StartPrinter();
    Launch(R"({printer: "700"})", {m_cube});
    const std::string end = WaitForEnd();
    ASSERT_EQ(end, "title road:done") << AllLines();
    ExpectSceneRoad();

    // The model on the plate before slicing, drawn.
    const ShotLine workspace = Shot("workspace");
    EXPECT_TRUE(workspace.ok) << AllLines();
    zq::test::KeepDocsPicture(m_shot.string() + ".workspace.png", workspace.x, workspace.y, workspace.width,
                              workspace.height, "workspace.png");

    // The window after slicing: the page's panels (opaque, dark) at the sides, the sliced
    // model's colours in the 3D view between them.
    const ShotLine sliced = Shot("sliced");
    EXPECT_TRUE(sliced.ok) << AllLines();
    const int x = sliced.x, y = sliced.y, width = sliced.width, height = sliced.height;
    const std::string slicedFile = m_shot.string() + ".sliced.png";
    cairo_surface_t* picture = cairo_image_surface_create_from_png(slicedFile.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const Rgb panel = PixelAt(picture, x + 125, y + height / 2);
    EXPECT_LT(panel.r + panel.g + panel.b, 3 * 90) << "no page panel on the left";
    std::map<int, int> colours;
    for (int py = y + 60; py < y + height - 40; py += 3)
        for (int px = x + 260; px < x + width - 260; px += 3) {
            const Rgb c = PixelAt(picture, px, py);
            colours[(c.r / 32) * 64 + (c.g / 32) * 8 + c.b / 32] += 1;
        }
    cairo_surface_destroy(picture);
    zq::test::KeepDocsPicture(slicedFile, x, y, width, height, "layer-preview.png");
    EXPECT_GE(colours.size(), 4u) << "the 3D view shows hardly anything";

    // The printer got the sliced task and a job for it, and was stopped.
    const peers::WordState words = m_words->Snapshot();
    ASSERT_EQ(words.tasks.size(), 1u) << AllLines();
    EXPECT_GT(words.tasks[0].bytes.size(), 0u);
    EXPECT_EQ(words.jobs.size(), 1u);
    EXPECT_TRUE(HasLineStarting("title step:linked"));
    // Once the printer has the whole job the print line says so (or already shows the print),
    // not the last share of the sending.
    const std::string sent = m_program.FirstLineStarting("title step:print-sent");
    EXPECT_TRUE(sent.find("Sent to the printer") != std::string::npos || sent.find("Printing") != std::string::npos)
        << sent;
    EXPECT_TRUE(HasLineStarting("title step:progress"));
    EXPECT_TRUE(HasLineStarting("title step:stopped"));
    EXPECT_TRUE(HasLineStarting("title step:usable"));
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(PageRoadTest, ABrokenModelIsRefusedAndTheProgramGoesOn) {
    Launch(R"({brokenFirst: true})", {m_broken, m_cube});
    const std::string end = WaitForEnd();
    ASSERT_EQ(end, "title road:done") << AllLines();
    EXPECT_EQ(Scene("broken").models, 0);
    // The program said why, and the page showed the refused slice.
    EXPECT_TRUE(HasLineStarting("alert ")) << AllLines();
    EXPECT_TRUE(HasLineStarting("title step:refused Slice")) << AllLines();
    ExpectSceneRoad();
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(PageRoadTest, APrinterGoneDuringTheUploadFailsThePrintOnThePage) {
    StartPrinter();
    // The second block stays unanswered, so the upload is surely under way when the printer goes.
    m_words->With([](peers::WordState& s) {
        s.faults.silentBlock = 2;
        s.faults.silentTimes = 1000;
    });
    Launch(R"({printer: "700", vanish: true})", {m_cube});
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (m_words->PendingUpload().empty() && std::chrono::steady_clock::now() < deadline &&
           !HasLineStarting("title road:"))
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(m_words->PendingUpload().empty()) << AllLines();
    m_printer->Stop();
    const std::string end = WaitForEnd();
    ASSERT_EQ(end, "title road:done") << AllLines();
    EXPECT_TRUE(HasLineStarting("title step:print-failed Print")) << AllLines();
    // The refusal stands alone: no share of the sending beside it.
    const std::string failed = m_program.FirstLineStarting("title step:print-failed");
    const size_t line = failed.rfind(" |");
    ASSERT_NE(line, std::string::npos) << failed;
    EXPECT_EQ(failed.find("Sending", line), std::string::npos) << failed;
    EXPECT_TRUE(m_words->Snapshot().jobs.empty());
    EXPECT_TRUE(HasLineStarting("title step:usable")) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
