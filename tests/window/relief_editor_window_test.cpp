// The picture-to-relief editor in the real program under xvfb-run, through its own pages: the
// main page is refused a broken and a huge picture in words, then opens a picture three
// times; the editor page draws a stroke on it as soon as it opens, adjusts it, draws a text,
// cuts a hole, undoes and redoes the applied drawing, and converts it once as each relief
// shape. The scene then holds a relief of the shape's size, and the screen shows the drawing
// on the picture, without it after the undo and with it again after the redo.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "docs_picture.h"
#include "two_colour_picture.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

void Chunk(std::ofstream& out, const char* type, const std::string& data) {
    auto be32 = [&](uLong v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.write(b, 4);
    };
    be32(data.size());
    out.write(type, 4);
    out.write(data.data(), data.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
    be32(crc);
}

// A whole, valid 10,000 x 10,000 grey PNG, written row by row (it compresses to little).
void WriteHugePicture(const fs::path& path) {
    constexpr int kSide = 10000;
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::string header = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 8, 0, 0, 0, 0};
    Chunk(out, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    std::string row(kSide + 1, '\x80');
    row[0] = 0;
    std::string compressed;
    std::vector<unsigned char> buffer(1 << 16);
    for (int y = 0; y < kSide; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = row.size();
        const int flush = y == kSide - 1 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = buffer.size();
            deflate(&z, flush);
            compressed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    Chunk(out, "IDAT", compressed);
    Chunk(out, "IEND", "");
}

struct Box {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    int models = -1;
};

// "scene <tag> models <n> preview-first <k> preview-last <m> box <x0> <y0> <z0> <x1> <y1> <z1>"
Box SceneBox(const std::string& line) {
    Box box;
    std::istringstream in(line);
    std::string word, tag;
    int first = 0, last = 0;
    in >> word >> tag >> word >> box.models >> word >> first >> word >> last >> word >> box.x0 >> box.y0 >>
        box.z0 >> box.x1 >> box.y1 >> box.z1;
    return box;
}

struct Area {
    bool ok = false;
    int x = 0, y = 0, width = 0, height = 0;
};

Area ParseArea(const std::string& line, const std::string& prefix) {
    Area area;
    std::string state;
    std::istringstream in(line.substr(prefix.size()));
    in >> state >> area.x >> area.y >> area.width >> area.height;
    area.ok = state == "ok";
    return area;
}

// The window's place in the screen, which an editor shot's line ends with ("... window <x> <y>
// <width> <height>").
Area WindowArea(const std::string& line) {
    Area area;
    const size_t at = line.find(" window ");
    if (at == std::string::npos) return area;
    area.ok = static_cast<bool>(std::istringstream(line.substr(at + 8)) >> area.x >> area.y >> area.width >>
                                area.height);
    return area;
}

// Pixels of the rectangle (fractions of the area) that differ clearly from `reference`.
int Differing(const Screenshot& shot, const Area& a, double fx0, double fy0, double fx1, double fy1,
              const Rgb& reference) {
    int n = 0;
    for (int y = int(a.y + fy0 * a.height); y < int(a.y + fy1 * a.height); ++y)
        for (int x = int(a.x + fx0 * a.width); x < int(a.x + fx1 * a.width); ++x)
            if (!Near(shot.at(x, y), reference, 40)) ++n;
    return n;
}

class ReliefEditorWindowTest : public WindowTest {
protected:
    std::string ReportText() const {
        std::string text;
        for (const auto& line : ReportLines()) text += line + "\n";
        return text;
    }
    // The road's end of one page; fails the test with the whole report otherwise. The limit
    // only ends a road that hangs: under ThreadSanitizer beside other window tests the editor's
    // three rounds have taken over four minutes.
    bool Done(const std::string& prefix, const std::string& tag) {
        const std::string end =
            m_program.WaitForLine({prefix + tag + ":done", prefix + tag + ":failed"}, 480s);
        EXPECT_EQ(end, prefix + tag + ":done") << ReportText();
        return end == prefix + tag + ":done";
    }
    Box SceneAt(int round) { return SceneBox(WaitForLine("scene relief-" + std::to_string(round) + " ")); }
    // "model <tag> <id> kind <k> primitive <p> facets <n> size <x> <y> <z> ...": the sizes of
    // the round's models.
    std::vector<std::array<double, 3>> ModelSizes(int round) {
        const std::string prefix = "model relief-" + std::to_string(round) + " ";
        WaitForLine(prefix);
        std::vector<std::array<double, 3>> sizes;
        for (const auto& line : ReportLines()) {
            if (line.rfind(prefix, 0) != 0) continue;
            const size_t at = line.find(" size ");
            if (at == std::string::npos) continue;
            std::array<double, 3> size{};
            std::istringstream(line.substr(at + 6)) >> size[0] >> size[1] >> size[2];
            sizes.push_back(size);
        }
        return sizes;
    }
    Area Shot(const std::string& name) {
        const std::string prefix = "editor-shot " + name + " ";
        return ParseArea(WaitForLine(prefix, 5s), prefix);
    }
};

TEST_F(ReliefEditorWindowTest, PictureDrawnOnUndoneRedoneAndConvertedAsEachShape) {
    const fs::path picture = m_root.path() / "picture.png", broken = m_root.path() / "broken.png",
                   huge = m_root.path() / "huge.png";
    WritePicture(picture);
    std::ofstream(broken) << "no picture at all";
    WriteHugePicture(huge);
    // The main page: broken, huge, then the picture for each round; the editor's own refusals.
    std::string answers;
    for (const fs::path& p : {broken, huge, picture, picture, picture, broken, huge})
        answers += p.string() + "\n";
    // Under ThreadSanitizer one shape: each round builds reliefs of some 300,000 facets, and
    // three of them beside other window tests took up to nine minutes. The other builds
    // convert all three.
#if defined(__SANITIZE_THREAD__)
    const int rounds = 1;
#else
    const int rounds = 3;
#endif
    const std::string script =
        WriteDriverScript(m_root.path() / "relief_editor_driver.js",
                          "var zqTestReliefRounds = " + std::to_string(rounds) + ";", ZQ_TEST_RELIEF_EDITOR_DRIVER);
    Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES,
           {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_EDITOR_SCRIPT=" + script,
            "ZQSTUDIO_TEST_OPEN_PANEL=" + answers, "ZQSTUDIO_TEST_DIALOGS=1"});

    // The main page waits on the editor's rounds: without them it cannot end.
    ASSERT_TRUE(Done("image-title ", "editor"));
    ASSERT_TRUE(Done("title ", "relief"));
    EXPECT_TRUE(HasLine("title relief:refused broken")) << ReportText();
    EXPECT_TRUE(HasLine("title relief:refused huge")) << ReportText();

    // Each shape's relief (and frame) alone in the scene, at its size: the board at the size
    // the page set (60 x 30 mm, at most base 2 + relief 3 mm high), the template's relief
    // standing at its 140 x 120 mm, the photo frame's at 110 x 70 mm, each beside its frame.
    struct Expected {
        int models;
        double a, b;  // two extents of the relief model, in any order
    };
    const Expected expected[] = {{1, 60, 30}, {2, 140, 120}, {2, 110, 70}};
    for (int round = 0; round < rounds; ++round) {
        EXPECT_EQ(SceneAt(round).models, expected[round].models) << round;
        const auto sizes = ModelSizes(round);
        ASSERT_EQ(static_cast<int>(sizes.size()), expected[round].models) << round;
        bool found = false;
        for (const auto& size : sizes) {
            auto has = [&](double v) {
                return std::any_of(size.begin(), size.end(), [&](double e) { return std::abs(e - v) < 1.0; });
            };
            found = found || (has(expected[round].a) && has(expected[round].b));
            for (double e : size) EXPECT_GT(e, 1.0) << round;
        }
        EXPECT_TRUE(found) << "round " << round << ": no model of " << expected[round].a << " x "
                           << expected[round].b;
    }
    const auto board = ModelSizes(0).front();
    EXPECT_GT(board[2], 2.0);
    EXPECT_LE(board[2], 5.0 + 0.01);

    // The drawing on the picture: the stroke across the upper half, the text in the lower.
    const Area drawn = Shot("drawn"), undone = Shot("undone"), redone = Shot("redone");
    ASSERT_TRUE(drawn.ok && undone.ok && redone.ok) << ReportText();
    const Area window = WindowArea(Line("editor-shot drawn "));
    EXPECT_TRUE(window.ok && window.width > 0 && window.height > 0) << ReportText();
    KeepDocsPicture(m_shot.string() + ".drawn.png", window.x, window.y, window.width, window.height,
                    "image-editor.png");
    ASSERT_GT(drawn.width, 100);
    ASSERT_GT(drawn.height, 50);
    const Screenshot drawnShot(m_shot.string() + ".drawn.png"), undoneShot(m_shot.string() + ".undone.png"),
        redoneShot(m_shot.string() + ".redone.png");
    ASSERT_TRUE(drawnShot.ok() && undoneShot.ok() && redoneShot.ok());
    struct Look {
        const Screenshot& shot;
        const Area& area;
        int stroke, text;
    };
    std::vector<Look> looks;
    for (const auto& [shot, area] : {std::pair<const Screenshot&, const Area&>{drawnShot, drawn},
                                     {undoneShot, undone},
                                     {redoneShot, redone}}) {
        const Rgb upper = shot.at(int(area.x + 0.1 * area.width), int(area.y + 0.15 * area.height));
        const Rgb lower = shot.at(int(area.x + 0.1 * area.width), int(area.y + 0.92 * area.height));
        looks.push_back({shot, area, Differing(shot, area, 0.25, 0.3, 0.75, 0.4, upper),
                         Differing(shot, area, 0.28, 0.52, 0.5, 0.8, lower)});
    }
    const int band = int(0.5 * drawn.width * 0.1 * drawn.height);
    EXPECT_GT(looks[0].stroke, band / 20) << looks[0].stroke;
    EXPECT_GT(looks[0].text, 20) << looks[0].text;
    EXPECT_LT(looks[1].stroke, band / 100) << looks[1].stroke;
    EXPECT_LT(looks[1].text, 5) << looks[1].text;
    EXPECT_GT(looks[2].stroke, band / 20) << looks[2].stroke;
    EXPECT_GT(looks[2].text, 20) << looks[2].text;

    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_TRUE(HasLine("shutdown running-threads 0"));
}

}  // namespace
