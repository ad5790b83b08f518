// Importing a material file in the printer sheet's Materials tab, in the real program under
// xvfb-run against the emulated printer on loopback: the new material is listed as the
// user's own, its print sets are offered once it is in use, the one chosen is what the next
// slice uses, and it is deleted again; a file with nothing new or nothing readable is refused
// in words and leaves the list as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "program_under_test.h"
#include "road_material.h"
#include "road_printer.h"
#include "support/cube_stl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace peers = zq::peers;

std::string LowerHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Material 7, every key of the material record and of its print sets written out: 0.25 mm
// fine and 0.15 mm normal for each common nozzle of any printer, none at 0.2 mm.
std::string PetgLine() {
    std::string sets;
    for (const char* nozzle : {"0.2", "0.3", "0.4", "0.5", "0.6", "0.8"})
        for (const char* set : {R"("p3":0.25,"p4":1)", R"("p3":0.15,"p4":0)"}) {
            if (!sets.empty()) sets += ",";
            sets += std::string(R"({"p1":-1,"p2":)") + nozzle + "," + set +
                    R"(,"p5":1.0,"p11":[0.45,0.45,0.45],"p12":[25,35,45],"p13":[1,1,1],"p6":235,"p7":235,)"
                    R"("p8":70,"p14":[0,0,0],"p9":20,"p10":10,"p15":[1000,1500,2000],"p16":0.2,"p17":150,)"
                    R"("p18":0.1,"p19":30,"p20":0.8,"p21":0.8,"p22":1.5,"p23":0.25,"p24":0.6,"p25":1.2,)"
                    R"("p28":15,"p26":1,"p27":0.02})";
        }
    const std::string json =
        R"({"b1":7,"b2":"Wendel PETG","b3":"Test","b4":235,"b5":70,"b6":70,)"
        R"("b9":[0,0,0],"b8":1.27,"b7":1.75,"b10":9.44,"b11":100,"b12":0,"b13":0,"b14":0,)"
        R"("m1":"","m2":0,"group":[)" +
        sets + "]}";
    return LowerHex(json);
}

class MaterialImportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root.path() / "config");
        zq::test::WriteFixtureMaterial();
        std::ofstream(m_good, std::ios::binary) << PetgLine() << "\n";
        // Not hexadecimal text, and a material object cut short.
        std::ofstream(m_broken, std::ios::binary)
            << "this is not a material\n"
            << LowerHex(R"({"b1":9,"b2":"Cut short","group":[{"p1":-1,)") << "\n";
        zq::test::WriteAsciiCubeStl(m_model, 20);
        m_road = zq::test::StartRoadPrinter();
        ASSERT_NE(m_road.port, 0);
        ASSERT_TRUE(m_road.printer);
        SpoolOf(7);
    }

    // The material of the printer's spool (data block 15, its id at byte 16).
    void SpoolOf(int32_t material) {
        m_road.printer->WithState([material](peers::PrinterState& s) {
            std::memcpy(s.dataBlocks[15].data() + 16, &material, sizeof material);
        });
    }

    void TearDown() override {
        if (m_road.printer) m_road.printer->Stop();
    }

    void Launch() {
        const std::string script =
            zq::test::WriteDriverScript(m_root.path() / "driver.js", "", ZQ_TEST_MATERIAL_IMPORT_DRIVER);
        const std::string answers = m_good.string() + "\n" + m_good.string() + "\n" + m_model.string() +
                                    "\n" + m_broken.string() + "\n";
        m_program.Launch(
            ZQ_TEST_PACKAGE_PAGE_RESOURCES, {},
            {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
             "ZQSTUDIO_TEST_LAN_PORT=" + std::to_string(m_road.port), "ZQSTUDIO_TEST_OPEN_PANEL=" + answers});
    }

    std::string AllLines() const { return m_program.ReportText(); }
    // The rest of the first report line with the prefix (the driver has ended: all are in).
    std::string After(const std::string& prefix) const {
        for (const auto& line : m_program.ReportLines())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "";
    }

    // The material ids of the user's file, read back.
    std::vector<int> UserFileIds() const {
        InitSystemTempPath();
        const fs::path file = fs::path(WStringToString(GetDBFolderPath())) / "user.fmd";
        SystemTempPath.clear();
        std::vector<int> ids;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const std::string json = FromHex(line);
            const size_t at = json.find("\"b1\":");
            if (json.rfind("{", 0) == 0 && at != std::string::npos)
                ids.push_back(std::stoi(json.substr(at + 5)));
        }
        return ids;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report = m_root.path() / "report.txt";
    fs::path m_good = m_root.path() / "petg.fmd";
    fs::path m_broken = m_root.path() / "broken.fmd";
    fs::path m_model = m_root.path() / "cube.stl";
    zq::test::ProgramUnderTest m_program{m_root.path(), m_report};
    zq::test::RoadPrinter m_road;
};

TEST_F(MaterialImportWindowTest, AnImportedMaterialIsListedSlicedWithAndDeletedAndABrokenFileRefused) {
    Launch();
    // Once sliced, the printer gets a spool of the first material back.
    ASSERT_FALSE(m_program.WaitForLine({"print imported ", "title import:"}, 240s).empty()) << AllLines();
    SpoolOf(1);
    const std::string end = m_program.WaitForLine({"title import:"}, 120s);
    ASSERT_EQ(end, "title import:done") << AllLines();

    EXPECT_EQ(After("title step:before "), "types 1 | current 7") << AllLines();
    // The page tells what came in by the list before and after; the new one is the user's own.
    EXPECT_EQ(After("title step:imported "),
              "1 Imported: Wendel PETG ( Test ) | types 1,7 | deletable 1 | message -")
        << AllLines();
    // The same file again brings nothing new: refused in words, the list unchanged.
    const std::string refusal = "The file holds no material that can be added";
    EXPECT_EQ(After("title step:again "), "refused " + refusal + " | types 1,7 | deletable 1 | message " +
                                              "Import a material file…: " + refusal)
        << AllLines();

    // In use (the printer's spool), the new material offers its own print sets for the nozzle.
    const std::string sets = After("title step:sets ");
    EXPECT_NE(sets.find("0.25/1"), std::string::npos) << sets;
    EXPECT_NE(sets.find("0.15/0"), std::string::npos) << sets;
    EXPECT_EQ(sets.find("0.2/"), std::string::npos) << sets;
    EXPECT_NE(sets.find("| current 7"), std::string::npos) << sets;
    EXPECT_EQ(After("title step:chosen "), "0.25 1") << AllLines();

    // The slice used the chosen print set.
    std::istringstream probe(After("print imported "));
    std::map<std::string, std::string> program;
    for (std::string key, value; probe >> key >> value;) program[key] = value;
    ASSERT_EQ(program.count("task-layer"), 1u) << AllLines();
    EXPECT_EQ(program.at("tasks"), "1");
    EXPECT_EQ(program.at("quality"), "1");
    EXPECT_NEAR(std::stod(program.at("task-layer")), 0.25, 1e-4);
    EXPECT_GT(std::stoi(program.at("time")), 0);

    // Deleted once the first material is in the printer again: gone from the list and the file.
    EXPECT_EQ(After("title step:deleted "), "types 1 | current 1") << AllLines();
    EXPECT_EQ(After("title step:broken "), "refused " + refusal + " | types 1 | deletable | message " +
                                               "Import a material file…: " + refusal)
        << AllLines();
    EXPECT_EQ(UserFileIds(), std::vector<int>{1});
    EXPECT_EQ(m_program.CloseAndWait(), 0);
}

}  // namespace
