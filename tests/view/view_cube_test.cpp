#include "view/overlays/view_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <glm/ext/matrix_transform.hpp>

#include "gl_fixture.h"
#include "platform/bundle.h"
#include "support/temp_data_root.h"
#include "view/camera/scene_camera.h"
#include "view/overlays/bmp_texture.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

// A BMP file built from the header table: "BM", width at 18, height at 22, image size at 34,
// 54 header bytes in all, then `pixelBytes` bytes of (blue, green, red) rows.
std::string BmpBytes(int width, int height, std::uint32_t imageSize, const std::string& pixelBytes) {
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    auto put32 = [&bytes](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put32(2, static_cast<std::uint32_t>(54 + pixelBytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, imageSize);
    return bytes + pixelBytes;
}

// 2 x 2 pixels of one colour: rows of 6 bytes padded to 8.
std::string SolidPixels(char b, char g, char r) {
    const std::string row = std::string{b, g, r, b, g, r} + std::string(2, '\0');
    return row + row;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The front picture red, the others white.
std::string RedFront(const std::string& face) {
    return BmpBytes(2, 2, 16, face == "Front" ? SolidPixels(0, 0, '\xff') : SolidPixels('\xff', '\xff', '\xff'));
}

class CubeFolder {
public:
    explicit CubeFolder(std::string (*picture)(const std::string& face) = RedFront) {
        m_folder = m_root.path() / "resources";
        std::filesystem::create_directories(m_folder);
        for (const char* name : {"Front", "Back", "Left", "Right", "Up", "Down"})
            WriteFile(m_folder / (std::string(name) + ".bmp"), picture(name));
        platform::SetResourceFolder(m_folder.string());
    }
    ~CubeFolder() { platform::SetResourceFolder(""); }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    zq::test::TempDataRoot m_root;
    std::filesystem::path m_folder;
};

// 1600 x 1000 pixels: the overlay's 400 units are 4 pixels each, the cube (half size 5)
// spans 40 pixels around the centre after it is moved to the overlay's origin.
class ViewCubePicture : public GLSuite {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        ASSERT_TRUE(context_->ResizeFrame(1600, 1000, 0));
        ClearFrame(0, 0, 0);
        m_cube.SetPosition(0, 0, 0);
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        glDisable(GL_DEPTH_TEST);
        context_->ResizeFrame(kWidth, kHeight, 0);
    }
    int NearestNameAt(int x, int y) {
        const auto hits = SelectHits([&] { m_cube.DrawForPicking(x, y); });
        return hits.empty() ? 0 : static_cast<int>(hits.front().name);
    }
    CubeFolder m_resources;
    CViewCube m_cube;
};

// The faces are lit by the light-model ambient 0.8 only: 0.8 x 0xcc = 163, 0.8 x 0x66 = 82,
// times the face picture (white, red for the front).
TEST_F(ViewCubePicture, FrontFaceColourAndHover) {
    m_cube.ShowFront();
    m_cube.Draw();
    const Rgba front = PixelAt(800, 500);
    EXPECT_NEAR(front[0], 163, 2);
    EXPECT_NEAR(front[1], 0, 2) << "the red picture is read blue-green-red";
    EXPECT_NEAR(front[2], 0, 2);
    EXPECT_EQ(PixelAt(800, 560)[0], 0) << "outside the cube";
    ClearFrame(0, 0, 0);
    m_cube.m_highlightedName = kCubeFront;
    m_cube.Draw();
    EXPECT_NEAR(PixelAt(800, 500)[0], 82, 2);
    ClearFrame(0, 0, 0);
    m_cube.m_highlightedName = kCubeBack;
    m_cube.Draw();
    EXPECT_NEAR(PixelAt(800, 500)[0], 163, 2) << "hovering another face leaves the front alone";
}

TEST_F(ViewCubePicture, FailedPictureLeavesThePlainColour) {
    std::filesystem::remove(m_resources.folder() / "Front.bmp");
    m_cube.ShowFront();
    m_cube.Draw();
    EXPECT_EQ(m_cube.m_faceTextures[0], 0u);
    EXPECT_NE(m_cube.m_faceTextures[2], 0u);
    const Rgba front = PixelAt(800, 500);
    EXPECT_NEAR(front[0], 163, 2);
    EXPECT_NEAR(front[1], 163, 2);
}

TEST_F(ViewCubePicture, ArrowsOnlyAfterAPreset) {
    m_cube.ShowHome();
    m_cube.Draw();
    EXPECT_EQ(PixelAt(842, 500)[0], 0) << "no arrows in the home view";
    ClearFrame(0, 0, 0);
    m_cube.ShowFront();
    m_cube.Draw();
    EXPECT_NEAR(PixelAt(842, 500)[0], 0xcc, 2) << "arrows are unlit";
    EXPECT_NEAR(PixelAt(800, 542)[0], 0xcc, 2);
}

// Each face picture in quarters: red and green over blue and white (the rows bottom first).
std::string Quarters(const std::string&) {
    const std::string bottom = std::string{'\xff', 0, 0, '\xff', '\xff', '\xff'} + std::string(2, '\0');
    const std::string top = std::string{0, 0, '\xff', 0, '\xff', 0} + std::string(2, '\0');
    return BmpBytes(2, 2, 16, bottom + top);
}

// The quarter of the picture a pixel shows: r, g, b, or w for white.
char QuarterColour(const Rgba& p) {
    if (p[0] > 100 && p[1] > 100 && p[2] > 100) return 'w';
    if (p[0] > p[1] && p[0] > p[2]) return 'r';
    return p[1] > p[2] ? 'g' : 'b';
}

struct FaceCase {
    const char* face;
    void (CViewCube::*show)();
};

class FacePictureUpright : public ViewCubePicture, public ::testing::WithParamInterface<FaceCase> {
protected:
    CubeFolder m_quarters{Quarters};
};

// Whichever face a preset view turns to the eye, the top view's up face too, its picture
// reads as drawn: not mirrored, not upside down.
TEST_P(FacePictureUpright, PictureReadsAsDrawn) {
    (m_cube.*GetParam().show)();
    m_cube.Draw();
    // The quarters' middles of the 40-pixel face around (800, 500).
    const std::string seen{QuarterColour(PixelAt(790, 510)), QuarterColour(PixelAt(810, 510)),
                           QuarterColour(PixelAt(790, 490)), QuarterColour(PixelAt(810, 490))};
    EXPECT_EQ(seen, "rgbw") << GetParam().face << ": top left, top right, bottom left, bottom right";
}

INSTANTIATE_TEST_SUITE_P(PresetViews, FacePictureUpright,
                         ::testing::Values(FaceCase{"front", &CViewCube::ShowFront},
                                           FaceCase{"back", &CViewCube::ShowBack},
                                           FaceCase{"left", &CViewCube::ShowLeft},
                                           FaceCase{"right", &CViewCube::ShowRight},
                                           FaceCase{"up", &CViewCube::ShowTop},
                                           FaceCase{"down", &CViewCube::ShowBottom}),
                         [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.face); });

// Every picture in one-pixel columns, black and white, 128 pixels a side as the package's.
std::string Stripes(const std::string&) {
    std::string row;
    for (int x = 0; x < 128; ++x) row += std::string(3, x % 2 != 0 ? '\xff' : '\0');
    std::string pixels;
    for (int y = 0; y < 128; ++y) pixels += row;
    return BmpBytes(128, 128, static_cast<std::uint32_t>(pixels.size()), pixels);
}

class StripedFaces : public ViewCubePicture {
protected:
    CubeFolder m_stripes{Stripes};
};

// On screen a picture is much smaller than its 128 pixels (40 here, some 30 in the program's
// window, half that on the home view's foreshortened right face) and is shown filtered: fine
// columns come out an even grey. Sampled without the smaller levels they came out as bars,
// and a label lost whole strokes ("RIGHT" read as "IGHT").
TEST_F(StripedFaces, SmallPicturesAreFilteredNotSampled) {
    struct View {
        const char* what;
        bool home;
        glm::vec3 faceCentre;  // in the cube's own space
        int halfWidth, halfHeight;
    };
    for (const View& v : {View{"front view, front face", false, {0, 0, 5}, 12, 12},
                          View{"home view, right face", true, {5, 0, 0}, 4, 8}}) {
        ClearFrame(0, 0, 0);
        if (v.home) {
            m_cube.ShowHome();
        } else {
            m_cube.ShowFront();
        }
        m_cube.Draw();
        // 4 pixels a unit of the overlay, its origin in the middle of the frame.
        const glm::vec4 centre = m_cube.GetCubeMatrix() * glm::vec4(v.faceCentre, 1.0f);
        const int cx = 800 + static_cast<int>(std::lround(centre.x * 4));
        const int cy = 500 + static_cast<int>(std::lround(centre.y * 4));
        int low = 255, high = 0;
        for (int y = cy - v.halfHeight; y <= cy + v.halfHeight; ++y) {
            for (int x = cx - v.halfWidth; x <= cx + v.halfWidth; ++x) {
                const int grey = PixelAt(x, y)[1];
                low = std::min(low, grey);
                high = std::max(high, grey);
            }
        }
        // Half of the lit 163.
        EXPECT_NEAR((low + high) / 2, 81, 15) << v.what;
        EXPECT_LT(high - low, 30) << v.what << ": from " << low << " to " << high;
    }
}

struct PickCase {
    const char* what;
    int x, y;
    int name;
};

class ViewCubePick : public ViewCubePicture, public ::testing::WithParamInterface<PickCase> {};

// Home orientation: tilted 10 degrees about x after -30 about y, so the front, right and up
// faces show; arrows are picked where they would be even while hidden.
TEST_P(ViewCubePick, NearestNameUnderThePixel) {
    m_cube.ShowHome();
    EXPECT_EQ(NearestNameAt(GetParam().x, GetParam().y), GetParam().name) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(HomeOrientation, ViewCubePick,
                         ::testing::Values(PickCase{"front face", 788, 496, kCubeFront},
                                           PickCase{"right face", 818, 498, kCubeRight},
                                           PickCase{"up face", 798, 518, kCubeUp},
                                           PickCase{"right arrow", 842, 500, kCubeArrowRight},
                                           PickCase{"left arrow", 758, 500, kCubeArrowLeft},
                                           PickCase{"up arrow", 800, 542, kCubeArrowUp},
                                           PickCase{"down arrow", 800, 458, kCubeArrowDown},
                                           PickCase{"nothing", 1200, 800, 0}));

TEST(ViewCube, OrientationsAndTurns) {
    CViewCube cube;
    const glm::mat4 home = glm::translate(glm::mat4(1), glm::vec3(170, -90, 0)) *
                           glm::rotate(glm::mat4(1), 10 * kViewDegree, glm::vec3(1, 0, 0)) *
                           glm::rotate(glm::mat4(1), -30 * kViewDegree, glm::vec3(0, 1, 0));
    EXPECT_EQ(cube.GetCubeMatrix(), home);
    EXPECT_FALSE(cube.ArrowsShown());
    // A turn to the front face lands on it exactly.
    cube.SetTurnTargetFace(0);
    cube.TurnStep(0, 15);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(cube.GetCubeMatrix()[c][r], home[c][r], 1e-6f);
    }
    cube.TurnStep(15, 15);
    const glm::mat4 m = cube.GetCubeMatrix();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[c][r], c == r ? 1.0f : 0.0f, 1e-5f);
    }
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(170, -90, 0));
    // Start and target agree: nothing moves.
    cube.SetCubeMatrix(cube.GetFaceOrientation(0));
    cube.SetTurnTargetFace(0);
    cube.SetCubeMatrix(home);
    cube.TurnStep(8, 15);
    EXPECT_EQ(cube.GetCubeMatrix(), home);
    // An arrow turn of 90 degrees about y.
    cube.ShowFront();
    EXPECT_TRUE(cube.ArrowsShown());
    cube.SetTurnTargetByAngles(0, 90, 0);
    cube.TurnStep(15, 15);
    EXPECT_NEAR(glm::distance(glm::mat3(cube.GetCubeMatrix()) * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 0,
                1e-5f);
    // A drag hides the arrows and turns about the cube's centre.
    cube.SetDragRotation(0, 0, 90);
    EXPECT_FALSE(cube.ArrowsShown());
    cube.ApplyDragRotation();
    EXPECT_NEAR(glm::distance(glm::vec3(cube.GetCubeMatrix()[3]), glm::vec3(170, -90, 0)), 0, 1e-4f);
}

TEST(ViewCube, SetPositionKeepsTheOrientation) {
    CViewCube cube;
    cube.ShowTop();
    const glm::mat3 before(cube.GetCubeMatrix());
    cube.SetPosition(10, 20, 0);
    EXPECT_EQ(glm::mat3(cube.GetCubeMatrix()), before);
    EXPECT_EQ(glm::vec3(cube.GetCubeMatrix()[3]), glm::vec3(10, 20, 0));
    EXPECT_EQ(cube.GetFaceOrientation(0), glm::translate(glm::mat4(1), glm::vec3(10, 20, 0)));
    EXPECT_EQ(glm::vec3(cube.GetHomeOrientation()[3]), glm::vec3(10, 20, 0));
}

struct BmpCase {
    const char* what;
    std::string bytes;
    bool ok;
    const char* log;
    std::vector<std::uint8_t> expected;  // when ok
};

class BmpReading : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpReading, HeaderRules) {
    zq::test::TempDataRoot root;
    const std::filesystem::path file = root.path() / "face.bmp";
    if (!GetParam().bytes.empty()) WriteFile(file, GetParam().bytes);
    BmpPixels pixels;
    testing::internal::CaptureStderr();
    const bool ok = ReadBmpPixels(file.wstring(), pixels);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, GetParam().ok) << GetParam().what;
    if (GetParam().log != nullptr) {
        EXPECT_NE(err.find(GetParam().log), std::string::npos) << err;
    }
    if (ok) {
        EXPECT_EQ(pixels.width, 2);
        EXPECT_EQ(pixels.height, 2);
        EXPECT_EQ(pixels.data, GetParam().expected) << GetParam().what;
    }
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

const std::string kPixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";

INSTANTIATE_TEST_SUITE_P(
    Files, BmpReading,
    ::testing::
        Values(BmpCase{"missing file", "", false, "Image could not be opened\n", {}},
               BmpCase{"53 bytes",
                       std::string(BmpBytes(2, 2, 0, "")).substr(0, 53),
                       false,
                       "Not a correct BMP file\n",
                       {}},
               BmpCase{"no BM",
                       "BX" + BmpBytes(2, 2, 16, kPixels).substr(2),
                       false,
                       "Not a correct BMP file\n",
                       {}},
               BmpCase{"zero width", BmpBytes(0, 2, 16, kPixels), false, "Not a correct BMP file\n", {}},
               BmpCase{"image size given", BmpBytes(2, 2, 16, kPixels), true, nullptr, Bytes(kPixels)},
               // Size 0 reads width x height x 3 = 12 bytes; the padded buffer's last 4 stay 0.
               BmpCase{"image size 0", BmpBytes(2, 2, 0, kPixels), true, nullptr,
                       Bytes(kPixels.substr(0, 12) + std::string(4, '\0'))},
               BmpCase{"short file", BmpBytes(2, 2, 16, kPixels.substr(0, 10)), true, nullptr,
                       Bytes(kPixels.substr(0, 10) + std::string(6, '\0'))},
               // Header only: a 32-bit depth field is not looked at.
               BmpCase{
                   "32-bit picture",
                   [] {
                       std::string b = BmpBytes(2, 2, 16, kPixels);
                       b[28] = 32;
                       return b;
                   }(),
                   true, nullptr, Bytes(kPixels)}));

}  // namespace
