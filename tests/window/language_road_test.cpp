// The real program under xvfb-run in each of its ten languages, with the package's own
// pages, translation tables and materials: the user's first road (a file that cannot be read, slicing
// an empty plate, a model that opens, slicing, a preview layer). No text of the page or of
// a dialog the program shows carries the missing-text marker "[!]", and the page and the
// dialogs speak the language of the configuration.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The language number and the page's "Open" button in it.
struct LanguageCase {
    int number;
    const char* open;
};

const LanguageCase kLanguages[] = {
    {0, "Open"}, {1, "打开"}, {2, "開啟"}, {3, "Öffnen"}, {4, "Ouvrir"},
    {5, "Apri"}, {6, "開く"}, {7, "열기"}, {8, "เปิด"},    {9, "Открыть"},
};

void PrintTo(const LanguageCase& language, std::ostream* out) {
    *out << GetLanguageFiles(language.number).code;
}

// One text of a translation file of the package: member `section`, key `key`.
std::string PackageText(const char* file, const char* section, const char* key) {
    return zq::test::JsonText(fs::path(ZQ_TEST_LANGUAGE_RESOURCES) / "translation" / file, section, key);
}

class LanguageTest : public zq::test::WindowTest {
protected:
    // The language as the user's earlier choice; the data root is new otherwise, so the
    // program starts with the package's materials only.
    void ChooseLanguage(int language) {
        InitSystemTempPath();
        const fs::path config = WStringToString(GetConfigFilePath(true));
        SystemTempPath.clear();
        fs::create_directories(config.parent_path());
        std::ofstream(config) << R"({"Global":{"Language":")" << language << R"("}})"
                              << "\n";
    }
};

class LanguageRoadTest : public LanguageTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_broken = m_root.path() / "broken.stl";
        zq::test::WriteTruncatedBinaryStl(m_broken);
    }

    fs::path m_broken;
};

TEST_P(LanguageRoadTest, OpenSlicePreviewShowsNoMissingText) {
    const LanguageCase& language = GetParam();
    const LanguageFiles& files = GetLanguageFiles(language.number);
    ASSERT_TRUE(fs::exists(fs::path(ZQ_TEST_LANGUAGE_RESOURCES) / "DB" / "vendor.fmd"));
    ChooseLanguage(language.number);
    const std::string script =
        zq::test::WriteDriverScript(m_root.path() / "driver.js", "", ZQ_TEST_LANGUAGE_DRIVER);
    Launch({}, ZQ_TEST_LANGUAGE_RESOURCES,
           {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script,
            "ZQSTUDIO_TEST_OPEN_PANEL=" + m_broken.string() + "\n" + m_model.string() + "\n",
            "ZQSTUDIO_TEST_DIALOGS=1"});
    const std::string end = m_program.WaitForLine({"title lang:done", "title lang:failed"}, 180s);
    ASSERT_EQ(end, "title lang:done") << AllLines();

    // Every step of the page: its language, its own text, no marker anywhere in it, the top
    // bar on one line, and every button of the side panels inside its panel.
    const std::string expected = std::string(files.code) + "|" + language.open + "|none|none|none";
    int steps = 0;
    for (const auto& line : ReportLines()) {
        if (line.rfind("title lang:", 0) != 0 || line == "title lang:done") continue;
        ++steps;
        const std::string step = line.substr(line.find(' ', 6) + 1);
        EXPECT_EQ(step, expected) << line;
    }
    EXPECT_EQ(steps, 6) << AllLines();

    // The dialog of the unreadable file, in the language's own texts; the empty plate is
    // refused on the page alone, in the same language.
    std::vector<std::string> alerts;
    for (const auto& line : ReportLines())
        if (line.rfind("alert ", 0) == 0) alerts.push_back(line);
    ASSERT_GE(alerts.size(), 1u) << AllLines();
    for (const auto& alert : alerts) EXPECT_EQ(alert.find("[!]"), std::string::npos) << alert;
    const std::string error = PackageText(files.textFile, "print", "ERROR");
    const std::string loadingFailed = PackageText(files.textFile, "print", "Loading Failed");
    const std::string ok = PackageText(files.textFile, "print", "OK");
    const std::string noModel = PackageText(files.errorFile, "errormsg", "-400");
    ASSERT_FALSE(error.empty() || loadingFailed.empty() || ok.empty() || noModel.empty());
    const auto shown = [&](const std::vector<std::string>& parts) {
        for (const auto& alert : alerts) {
            bool all = true;
            for (const auto& part : parts) all = all && alert.find(part) != std::string::npos;
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(shown({loadingFailed, error, ok})) << AllLines();
    EXPECT_FALSE(shown({noModel})) << AllLines();
    const std::string refusal = m_program.WaitForLine({"title refusal:"}, 1s);
    EXPECT_NE(refusal.find(noModel), std::string::npos) << refusal;
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(TenLanguages, LanguageRoadTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) {
                             return std::string(GetLanguageFiles(info.param.number).code);
                         });

// A binary STL whose count says 3,004 facets but that holds 98: the page says what is
// missing in the user's language, with the counts written as that language writes them.
struct CutFileWords {
    int number;
    const char* words;
};

class CutFileInWords : public LanguageTest, public ::testing::WithParamInterface<CutFileWords> {};

TEST_P(CutFileInWords, TheWarningSpeaksTheLanguage) {
    ChooseLanguage(GetParam().number);
    const fs::path cut = m_root.path() / "cut.stl";
    zq::test::WriteCutBinaryStl(cut, 98, 3004);
    const std::string script = zq::test::WriteDriverScript(m_root.path() / "driver.js",
                                                           "var FIRST = {road: \"incomplete\"};", ZQ_TEST_FIRST_USE_DRIVER);
    Launch({cut.string()}, ZQ_TEST_LANGUAGE_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1"});
    const std::string line = m_program.WaitForLine({"title step:message "}, 60s);
    EXPECT_NE(line.find(std::string("cut.stl: ") + GetParam().words), std::string::npos) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, CutFileInWords,
                         ::testing::Values(CutFileWords{3, "Die Datei endet nach 98 von 3.004 Facetten."},
                                           CutFileWords{6, "ファイルは 3,004 個のファセットのうち 98 個で終わっています。"},
                                           CutFileWords{8, "ไฟล์สิ้นสุดหลังจาก 98 จาก 3,004 ด้าน"},
                                           CutFileWords{9, "Файл обрывается после 98 из 3\u00a0004 граней."}),
                         [](const auto& info) {
                             return std::string(GetLanguageFiles(info.param.number).code);
                         });

}  // namespace
