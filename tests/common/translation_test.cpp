/*
 * Checks language number mapping, table loading, the stored language choice and the system locale
 * fallback. The fixture writes small tables into a temporary resource folder and clears the locale
 * variables, so the fixture's tests depend neither on the package's texts nor on the machine's
 * language. The loaded tables, the configuration tree, the error log and the language semaphore
 * are shared by the whole process, so tests reset or drain what they rely on before checking it. A
 * lookup sees just the tables loaded last, by InitialLanguage, ChangeLanguage or SetLanguage. The
 * closing test leaves the fixture aside and reads the package's English tables.
 */
#include "common/translation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "support/temp_data_root.h"
#include "support/translation_tables.h"

namespace {

namespace fs = std::filesystem;

// A resource folder of its own with English, Japanese and Thai tables.
class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
        resources_ = root_.path() / "resources";
        fs::create_directories(resources_ / "translation");
        platform::SetResourceFolder(resources_.string());
        // The tables are uneven on purpose: "Empty" has a key but no text, "Only Thai" is absent
        // from English, Japanese has no error file, and German has no files. Filling a gap would
        // take away the case a test depends on.
        Put("local_en.json",
            R"({"graphic":{"G":"graphic-en"},"print":{"Hello":"Hello","Empty":""},"image":{"I":"i"}})");
        Put("local_en_error.json", R"({"errormsg":{"-3506":"en message"}})");
        Put("local_Japanese.json", R"({"print":{"Hello":"こんにちは"}})");
        Put("local_Thai.json", R"({"print":{"Hello":"สวัสดี","Only Thai":"th"}})");
        Put("local_Thai_error.json", R"({"errormsg":{"-3506":"th message"}})");
        Put("errorcode.json", R"({"errorcode":{"-3506":"Create folder failed"}})");
        for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            // The value is copied into a string before unsetenv, since the pointer from getenv may
            // not outlive that call.
            if (const char* v = std::getenv(var)) saved_.emplace_back(var, v);
            unsetenv(var);
        }
    }
    void TearDown() override {
        // All four are unset first because saved_ holds just those that existed before; one that a
        // test introduced would otherwise leak into the next test.
        for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(var);
        for (const auto& [var, value] : saved_) setenv(var.c_str(), value.c_str(), 1);
        zq::test::EmptyTranslationTables();
        platform::SetResourceFolder("");
        ResetConfigTree();
    }
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(resources_ / "translation" / name, std::ios::binary) << text;
    }
    // Returns the raw bytes, so the tests also pin the layout and the final newline of the stored
    // file; a file that does not exist reads as empty.
    std::string ConfigText() {
        std::ifstream in(root_.path() / "Vornhelm" / "printerconfig", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    zq::test::TempDataRoot root_;
    fs::path resources_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(LanguageCodes, NumbersAndCodes) {
    // The position in this array is the language number, so 6 must give "jp" and "jp" must give 6
    // again.
    const char* codes[] = {"en", "zh", "tw", "de", "fr", "it", "jp", "kr", "th", "ru"};
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(GetLanguageCode(n), codes[n]);
        EXPECT_EQ(GetLanguageType(codes[n]), n);
    }
    EXPECT_EQ(GetLanguageCode(10), "en");
    EXPECT_EQ(GetLanguageCode(-1), "en");
    // Matching is exact and case-sensitive. An unknown code gives 0, the same as "en", so a caller
    // cannot tell the two apart.
    for (const char* other : {"en", "RU", "rus", "", "zh-Hans"})
        EXPECT_EQ(GetLanguageType(other), 0) << other;
}

TEST_F(TranslationTest, LoadsTablesOfTheLanguage) {
    CTranslation* t = CTranslation::shareInstance();
    t->InitialLanguage();
    EXPECT_EQ(t->get_graphic_Json().at("G"), "graphic-en");
    EXPECT_EQ(t->get_errormsg_Json().at("-3506"), "en message");
    EXPECT_EQ(t->get_errorcode_Json().at("-3506"), "Create folder failed");
    EXPECT_EQ(CErrorCode::instance()->GetErrorMessage(-3506), L"en message");

    t->ChangeLanguage(6);  // Japanese has no error file and no graphic member
    EXPECT_EQ(TranslateText(L"Hello"), L"こんにちは");
    // English filled this table a moment ago, so an empty one shows that a change replaces the
    // tables and does not merge them or fall back to English.
    EXPECT_TRUE(t->get_graphic_Json().empty());
    EXPECT_TRUE(t->get_errormsg_Json().empty());
    EXPECT_EQ(t->get_errorcode_Json().at("-3506"), "Create folder failed") << "one file for all languages";

    t->ChangeLanguage(3);  // German files are missing altogether
    EXPECT_TRUE(t->get_print_Json().empty());
    EXPECT_EQ(TranslateText(L"Hello"), L"[!]Hello");
}

TEST_F(TranslationTest, TranslateTextFallsBack) {
    CTranslation::shareInstance()->InitialLanguage();
    // Here the text equals its key; the missing "[!]" is what shows that the table had it.
    EXPECT_EQ(TranslateText(L"Hello"), L"Hello");
    EXPECT_EQ(TranslateText(L"Only Thai"), L"[!]Only Thai");
    EXPECT_EQ(TranslateText(L"Empty"), L"[!]Empty") << "an empty text counts as missing";
    CTranslation::shareInstance()->ChangeLanguage(8);
    EXPECT_EQ(TranslateText(L"Only Thai"), L"th");
}

TEST_F(TranslationTest, NonStringMembersMapToEmptyText) {
    cJSON* obj = cJSON_Parse(R"({"a":"x","n":5,"a":"y"})");
    const auto table = CTranslation::NSDictionaryToMap(obj);
    cJSON_Delete(obj);
    // The map is read after cJSON_Delete, so it must own its texts.
    EXPECT_EQ(table.at("a"), "y") << "a later member overwrites";
    EXPECT_EQ(table.at("n"), "");
    EXPECT_TRUE(CTranslation::NSDictionaryToMap(nullptr).empty());
}

TEST_F(TranslationTest, SetLanguageLoadsAndStores) {
    SemaphoreHandle changed = ProcessSemaphores[LanguageChangedSemaphore];
    // A signal left by an earlier test would satisfy the waits below.
    DrainSemaphore(changed);
    SetLanguage(8);
    // With a timeout of 0 the wait just polls: the first takes the single signal, the second finds
    // none.
    EXPECT_EQ(WaitSemaphore(changed, 0), 0) << "signalled once";
    EXPECT_NE(WaitSemaphore(changed, 0), 0);
    EXPECT_EQ(TranslateText(L"Hello"), L"สวัสดี");
    EXPECT_EQ(CTranslation::shareInstance()->get_errormsg_Json().at("-3506"), "th message");
    EXPECT_EQ(ConfigText(), "{\"Global\":{\"Language\":\"8\"}}\n");

    SetLanguage(12);
    EXPECT_EQ(TranslateText(L"Hello"), L"Hello") << "English files for an unknown number";
    EXPECT_EQ(ConfigText(), "{\"Global\":{\"Language\":\"12\"}}\n");
    int n = -1;
    GetLanguage(n, true);
    EXPECT_EQ(n, 12) << "used unchanged";
}

TEST_F(TranslationTest, GetLanguagePrefersTheConfiguration) {
    // System and configuration name different languages, 3 and 6, so the result tells which source
    // was used.
    setenv("LANG", "de_DE.UTF-8", 1);
    ASSERT_EQ(WriteConfigValue("Global", "Language", "6", false), 0);
    int n = -1;
    GetLanguage(n, true);
    EXPECT_EQ(n, 6);
    GetLanguage(n, false);
    EXPECT_EQ(n, 3) << "asks the system";
    ASSERT_EQ(WriteConfigValue("Global", "Language", "x1", false), 0);
    GetLanguage(n, true);
    // The result is 0 and not the system's 3: an unreadable stored value still counts as
    // configured.
    EXPECT_EQ(n, 0) << "a text that does not start with a number";
}

TEST_F(TranslationTest, FirstStartLogsTheMissingSectionThenAsksTheSystem) {
    setenv("LANG", "zh_CN.UTF-8", 1);
    // Emptied first, so the oldest code can only come from the GetLanguage call below.
    CErrorCode::instance()->Clear();
    int n = -1;
    GetLanguage(n, true);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -205);
}

// Variables are added from the weakest to the strongest, and the earlier ones stay set, so each
// step proves that the new one wins. An encoding suffix is cut off, and of the list "th:en_GB" the
// first entry counts.
TEST_F(TranslationTest, EnvironmentOrder) {
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetPreferredSystemLanguage(), "fr_FR");
    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    EXPECT_EQ(GetPreferredSystemLanguage(), "ru_RU");
    setenv("LC_ALL", "ko_KR", 1);
    EXPECT_EQ(GetPreferredSystemLanguage(), "ko_KR");
    setenv("LANGUAGE", "th:en_GB", 1);
    EXPECT_EQ(GetPreferredSystemLanguage(), "th");
    setenv("LANGUAGE", "", 1);
    EXPECT_EQ(GetPreferredSystemLanguage(), "ko_KR") << "an empty list does not count";
}

struct LocaleCase {
    const char* name;
    int number;
};
// GoogleTest finds this by argument type, so it must stay in the namespace of LocaleCase; failures
// then show the locale name instead of raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class LocaleNumberTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNumberTest, Maps) {
    EXPECT_EQ(LanguageNumberForLocale(GetParam().name), GetParam().number);
}

// Chinese splits by region or script: TW, HK and Hant give 2, the rest 1. Suffixes such as
// ".UTF-8" and "@euro" do not matter, and "zhx" gives 0 because a matching start of a longer word
// is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleNumberTest,
    ::testing::Values(LocaleCase{"zh_CN", 1}, LocaleCase{"zh-Hans", 1}, LocaleCase{"zh", 1},
                      LocaleCase{"zh_SG", 1}, LocaleCase{"zh_TW", 2}, LocaleCase{"zh_HK.UTF-8", 2},
                      LocaleCase{"zh-Hant-TW", 2}, LocaleCase{"de", 3}, LocaleCase{"de_AT.UTF-8", 3},
                      LocaleCase{"fr_CA", 4}, LocaleCase{"it_IT@euro", 5}, LocaleCase{"ja_JP", 6},
                      LocaleCase{"ko_KR", 7}, LocaleCase{"th_TH", 8}, LocaleCase{"ru_RU", 9},
                      LocaleCase{"en_US", 0}, LocaleCase{"C", 0}, LocaleCase{"POSIX", 0}, LocaleCase{"", 0},
                      LocaleCase{"es_ES", 0}, LocaleCase{"zhx", 0}));

TEST(ShippedTranslation, EnglishTablesLoadFromThePackage) {
    const zq::test::TranslationTablesReset reset;
    platform::SetResourceFolder("");
    CTranslation::shareInstance()->InitialLanguage();
    // The keys are the code's own; the table gives each a readable text.
    for (const wchar_t* key :
         {L"ERROR: Connection Failed", L"ERROR：Please select the model you need to upload"}) {
        const std::wstring text = TranslateText(key);
        // rfind with position 0 tests just the start of the text, where the marker for a missing
        // key stands.
        EXPECT_FALSE(text.empty() || text.rfind(L"[!]", 0) == 0) << WStringToString(key);
    }
    EXPECT_EQ(CErrorCode::instance()->GetErrorCodeText(-207), L"Config file missing");
    EXPECT_FALSE(CTranslation::shareInstance()->get_graphic_Json().empty());
}

}  // namespace
