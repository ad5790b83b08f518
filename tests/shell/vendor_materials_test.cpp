// The maker's material file of the package: the build step wrote the table, every line is a
// material the program's reader accepts, the loader copies the file into a fresh data folder
// at the first start and reads back every material and print set, and the table's values lie
// within what its materials and nozzles print with.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/hex_codecs.h"
#include "platform/bundle.h"
#include "printjob/print_config_fixture.h"
#include "shell/tools/vendor_materials.h"
#include "support/file_text.h"

namespace {

namespace fs = std::filesystem;

fs::path PackageFile() {
    return fs::path(ZQ_TEST_PACKAGE_RESOURCES) / "DB" / "vendor.fmd";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool IsSupportMaterial(const CPrintMaterial& m) {
    return std::strcmp(m.b2, "PVA") == 0;
}

class VendorMaterialFile : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_previousResources = platform::ResourceFolder();
        platform::SetResourceFolder(ZQ_TEST_PACKAGE_RESOURCES);
    }
    void TearDown() override {
        platform::SetResourceFolder(m_previousResources);
        PrintConfigFixture::TearDown();
    }
    std::string m_previousResources;
};

TEST_F(VendorMaterialFile, TheBuildWroteTheTable) {
    EXPECT_TRUE(zq::test::ReadFileText(PackageFile()) == VendorMaterialFileText())
        << "the package's file is not the table's: the build step did not run";
}

TEST_F(VendorMaterialFile, EveryLineIsAMaterialTheReaderAccepts) {
    const std::string text = zq::test::ReadFileText(PackageFile());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], VendorMaterialFileVersion());
    EXPECT_LE(lines[0].size(), 19u) << "a longer first line is no version";
    EXPECT_GT(std::strtod(lines[0].c_str(), nullptr), 0.0);
    std::set<int> ids;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.size() % 2, 0u) << "line " << i;
        EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos) << "line " << i;
        const std::string json = HexStringToBin(line);
        ASSERT_FALSE(json.empty()) << "line " << i;
        EXPECT_EQ(json.rfind("{\"m1\":", 0), 0u) << "the writer's key order";
        CPrintMaterial m;
        ASSERT_TRUE(m.ReadJson(json)) << "line " << i;
        EXPECT_FALSE(m.group.empty()) << m.b2;
        EXPECT_TRUE(ids.insert(m.b1).second) << "two materials with the id " << m.b1;
    }
    EXPECT_EQ(lines.size() - 1, BuildVendorMaterials().size());
}

TEST_F(VendorMaterialFile, FirstStartCopiesItAndReadsBackEveryPrintSet) {
    const fs::path data = m_root.path() / "Vornhelm" / "DB" / "vendor.fmd";
    ASSERT_FALSE(fs::exists(data));
    int count = 0;
    ASSERT_EQ(m_config->LoadFilaMaterialDefs(count), 0);
    ASSERT_TRUE(fs::exists(data));
    EXPECT_TRUE(zq::test::ReadFileText(data) == zq::test::ReadFileText(PackageFile()));

    std::vector<CPrintMaterial> table = BuildVendorMaterials();
    for (CPrintMaterial& m : table) m.PrepareForSave();  // as the writer saves them
    ASSERT_EQ(count, static_cast<int>(table.size()));
    EXPECT_EQ(m_config->VendorMaterialCount(), count);
    EXPECT_EQ(m_config->VendorMaterialVersion(), VendorMaterialFileVersion());

    const std::vector<CPrintMaterial> loaded = m_config->MaterialsCopy();
    ASSERT_EQ(loaded.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const CPrintMaterial& want = table[i];
        const CPrintMaterial& got = loaded[i];
        SCOPED_TRACE(want.b2);
        EXPECT_EQ(got.b1, want.b1);
        EXPECT_STREQ(got.b2, want.b2);
        EXPECT_STREQ(got.b3, want.b3);
        EXPECT_EQ(got.b4, want.b4);
        EXPECT_EQ(got.b5, want.b5);
        EXPECT_EQ(got.b7, want.b7);
        EXPECT_EQ(got.b8, want.b8);
        EXPECT_EQ(got.b10, want.b10);
        ASSERT_EQ(got.group.size(), want.group.size());
        auto g = got.group.begin();
        for (const VH_MAT_PRINTSET& s : want.group) {
            EXPECT_EQ(std::memcmp(&s, &*g, sizeof s), 0)
                << "print set " << s.p1 << " " << s.p2 << " " << s.p3 << " " << s.p4;
            ++g;
        }
    }
}

// The sets a material must have: every printer code of the table (the support material only
// those with a second nozzle) x every nozzle x its layers x the page's three qualities.
TEST(VendorMaterialTable, HoldsTheMakersFilamentsWithACompleteSetOfPrintSets) {
    std::vector<CPrintMaterial> materials = BuildVendorMaterials();
    std::set<std::string> names;
    for (const CPrintMaterial& m : materials) names.insert(m.b2);
    for (const char* name : {"PLA", "PLA+", "ABS", "PETG", "TPU", "PVA"})
        EXPECT_EQ(names.count(name), 1u) << name;

    for (CPrintMaterial& m : materials) {
        SCOPED_TRACE(m.b2);
        m.PrepareForSave();
        std::map<int, std::map<float, std::set<float>>> layers;  // code -> nozzle -> layers
        std::map<int, int> sets;
        for (const VH_MAT_PRINTSET& s : m.group) {
            layers[s.p1][s.p2].insert(s.p3);
            ++sets[s.p1];
        }
        for (const VendorPrinter& printer : VendorPrinters()) {
            const bool wanted = !IsSupportMaterial(m) || printer.secondNozzle;
            ASSERT_EQ(layers.count(printer.code), wanted ? 1u : 0u) << printer.name;
            if (!wanted) continue;
            const auto& nozzles = layers[printer.code];
            EXPECT_EQ(nozzles.size(), 4u) << printer.name;
            size_t keys = 0;
            for (const auto& [nozzle, thicknesses] : nozzles) {
                EXPECT_GE(thicknesses.size(), 3u) << nozzle;
                keys += thicknesses.size();
            }
            EXPECT_EQ(sets[printer.code], static_cast<int>(keys * 3))
                << printer.name << ": three qualities each";
        }
        // The same key never twice (AddPrintSet would have merged it).
        for (const VH_MAT_PRINTSET& s : m.group) EXPECT_EQ(m.CountPrintSets(s.p1, s.p4, s.p2, s.p3), 1);
    }
}

// One material alone is the same record as in the whole table, down to the file's bytes.
TEST(VendorMaterialTable, OneMaterialByNameIsTheTablesRecord) {
    for (CPrintMaterial& m : BuildVendorMaterials()) {
        SCOPED_TRACE(m.b2);
        CPrintMaterial alone;
        ASSERT_TRUE(BuildVendorMaterial(m.b2, alone));
        EXPECT_EQ(alone.group.size(), m.group.size());
        std::string expected, json;
        m.WriteJson(expected);
        alone.WriteJson(json);
        EXPECT_EQ(json, expected);
    }
    CPrintMaterial untouched;
    untouched.b1 = 77;
    for (const char* name : {"", "pla", "PLA ", "Nylon"}) {
        EXPECT_FALSE(BuildVendorMaterial(name, untouched)) << name;
        EXPECT_EQ(untouched.b1, 77);
    }
}

// Values a typo in the table would push out of what FFF printing uses.
TEST(VendorMaterialTable, ValuesLieWithinWhatTheMaterialsAndNozzlesPrintWith) {
    for (CPrintMaterial& m : BuildVendorMaterials()) {
        SCOPED_TRACE(m.b2);
        m.PrepareForSave();
        EXPECT_GE(m.b4, 180);
        EXPECT_LE(m.b4, 260);
        EXPECT_GE(m.b5, 40);
        EXPECT_LE(m.b5, 110);
        EXPECT_GT(m.b8, 0.9f);
        EXPECT_LT(m.b8, 1.4f);
        EXPECT_FLOAT_EQ(m.b7, 1.75f);
        std::map<std::tuple<int, float, float>, std::map<int, const VH_MAT_PRINTSET*>> byQuality;
        for (const VH_MAT_PRINTSET& s : m.group) {
            const std::string key = std::to_string(s.p1) + " " + std::to_string(s.p2) + " " +
                                    std::to_string(s.p3) + " q" + std::to_string(s.p4);
            SCOPED_TRACE(key);
            byQuality[{s.p1, s.p2, s.p3}][s.p4] = &s;
            EXPECT_GE(s.p3, 0.25f * s.p2 - 1e-4f);
            EXPECT_LE(s.p3, 0.75f * s.p2 + 1e-4f);
            EXPECT_GE(s.p4, 0);
            EXPECT_LE(s.p4, 2);
            for (int role = 0; role < 3; ++role) {
                EXPECT_GE(s.p11[role], s.p2 - 1e-4f);
                EXPECT_LE(s.p11[role], 1.25f * s.p2 + 1e-4f);
                EXPECT_GE(s.p12[role], 5.0f);
                EXPECT_LE(s.p12[role], 80.0f);
                // What the hot end melts per second stays below 15 mm3/s.
                EXPECT_LE(s.p12[role] * s.p11[role] * s.p3, 15.0f);
                EXPECT_GE(s.p13[role], 0.9f);
                EXPECT_LE(s.p13[role], 1.1f);
                EXPECT_GE(s.p15[role], 1000.0f);
                EXPECT_LE(s.p15[role], 5000.0f);
                EXPECT_EQ(s.p14[role], 0);
            }
            EXPECT_GE(s.p6, 180);
            EXPECT_LE(s.p6, 260);
            EXPECT_GE(s.p7, s.p6);
            EXPECT_LE(s.p7, s.p6 + 10);
            EXPECT_EQ(s.p8, m.b5);
            // Retraction of 0.2 to 2 mm of filament (about 22.7 sends a millimetre).
            EXPECT_GE(s.p9, 4);
            EXPECT_LE(s.p9, 46);
            EXPECT_GE(s.p10, 0);
            EXPECT_LE(s.p10, 100);
            EXPECT_NEAR(s.p5, s.p3 * m.b10 * s.p11[0], 1e-5);
        }
        // Fine is never faster than normal, fast never slower.
        for (const auto& [key, qualities] : byQuality) {
            ASSERT_EQ(qualities.size(), 3u);
            for (int role = 0; role < 3; ++role) {
                EXPECT_LE(qualities.at(1)->p12[role], qualities.at(0)->p12[role]);
                EXPECT_GE(qualities.at(2)->p12[role], qualities.at(0)->p12[role]);
            }
        }
    }
}

}  // namespace
