// The 3D view and the loader in the real program: a click on a face in
// align-to-plate mode puts that face on the plate, and the models opened are the page's
// recent files after a restart.

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/ciphers.h"
#include "common/data_folders.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

class AlignRecentTest : public WindowTest {
protected:
    // The program with the test page set and the driver script doing `step`.
    void LaunchWith(const std::string& step, const std::vector<std::string>& arguments) {
        const std::string script = WriteDriverScript(m_root.path() / "align_recent_driver.js",
                                                     "var STEP = " + step + ";", ZQ_TEST_ALIGN_RECENT_DRIVER);
        Launch(arguments, ZQ_TEST_WINDOW_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script});
    }
};

struct Face {
    double nx = 9, ny = 9, nz = 9, z[3] = {9, 9, 9}, lowest = 9;
};

// "... normal <nx> <ny> <nz> z <z0> <z1> <z2> [lowest <z>]" after `prefix`.
Face ParseFace(const std::string& line, const std::string& prefix) {
    Face face;
    std::istringstream in(line.substr(prefix.size()));
    std::string word;
    in >> word >> face.nx >> face.ny >> face.nz >> word >> face.z[0] >> face.z[1] >> face.z[2] >> word >>
        face.lowest;
    return face;
}

TEST_F(AlignRecentTest, AClickOnASideFaceInAlignModePutsThatFaceOnThePlate) {
    LaunchWith("{step: 'align'}", {m_model.string()});
    const std::string hover = WaitForLine("face ", 60s);
    ASSERT_FALSE(hover.empty()) << "the page never asked for the click";
    ASSERT_EQ(hover.rfind("face hover ", 0), 0u) << hover;
    std::istringstream in(hover.substr(11));
    int triangle = 0;
    in >> triangle;
    EXPECT_GT(triangle, 0);
    const Face before = ParseFace(hover, "face hover " + std::to_string(triangle) + " ");
    EXPECT_NEAR(before.nz, 0.0, 1e-3) << hover << ": a side face";
    EXPECT_GT(std::max({before.z[0], before.z[1], before.z[2]}), 1.0) << hover << ": not yet on the plate";

    const std::string after = WaitForLine("face after ", 20s);
    ASSERT_FALSE(after.empty());
    const Face placed = ParseFace(after, "face after ");
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed.z[k], 0.0, 1e-2) << after << ": corner " << k;
    EXPECT_NEAR(placed.nz, -1.0, 1e-3) << after << ": the face looks down";
    EXPECT_NEAR(placed.lowest, 0.0, 1e-2) << after << ": the model stands on the plate";
    EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(AlignRecentTest, TheModelsOpenedAreTheRecentFilesAfterARestart) {
    const fs::path first = m_root.path() / "first part.stl", second = m_root.path() / "second_part.stl";
    WriteCube(first);
    WriteCube(second);
    LaunchWith("{step: 'open', count: 2}", {first.string(), second.string()});
    ASSERT_FALSE(WaitForLine("title models:2", 60s).empty()) << "the two models never arrived";
    ASSERT_EQ(CloseAndWait(), 0);
    // The usage counts saved at the close hold both loads.
    InitSystemTempPath();
    std::ifstream spool{fs::path(GetTemp1FilePath())};
    std::stringstream hex;
    hex << spool.rdbuf();
    std::string text = hex.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::string counts = String_Decrypt(text);
    EXPECT_NE(counts.find("\"c_m_load\":\"2\""), std::string::npos) << counts;

    // The same data root again, no model given.
    std::filesystem::remove(m_report);
    LaunchWith("{step: 'recent'}", {});
    const std::string recent = WaitForLine("title recent:", 60s);
    ASSERT_FALSE(recent.empty());
    EXPECT_NE(recent.find(first.string()), std::string::npos) << recent;
    EXPECT_NE(recent.find(second.string()), std::string::npos) << recent;
    EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
