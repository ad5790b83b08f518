/*
 * Checks input text, opens packaged fonts, formats the local time and converts JSON. Most of the
 * text checks are one-line patterns handed to a single matcher, and the numeric ones go to the
 * shared number helpers. Fonts and parsed trees come back in owning pointers, and printed JSON is
 * copied into a string, so callers free nothing by hand. Failures show as null or an empty
 * optional.
 */
#include "common/app_utile.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <initializer_list>

#include "common/json_values.h"
#include "common/number_text.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "platform/console_log.h"

namespace fs = std::filesystem;

namespace {

// The patterns of the checks, each a run of character classes with repeat counts: "[一-龥]"
// is U+4E00..U+9FA5. The classes of one pattern never overlap, so matching each run
// greedily decides whole-text matching exactly as the regular expressions do.
enum CharClass { kDigit = 1, kLower = 2, kUpper = 4, kIdeograph = 8 };
// The classes are single bits, so a run can accept several of them at once.
constexpr int kLetters = kLower | kUpper;
constexpr int kAlnum = kLetters | kDigit;
// The largest size_t, in effect no upper limit.
constexpr size_t kMany = static_cast<size_t>(-1);

// Both counts are inclusive; a minimum of 0 makes the run optional.
struct Run {
    int classes;
    size_t min;
    size_t max;
};

bool InClass(wchar_t c, int classes) {
    return ((classes & kDigit) && c >= L'0' && c <= L'9') || ((classes & kLower) && c >= L'a' && c <= L'z') ||
           ((classes & kUpper) && c >= L'A' && c <= L'Z') ||
           ((classes & kIdeograph) && c >= 0x4E00 && c <= 0x9FA5);
}

// Each run takes as many characters as it may, and the text must be used up at the end. With
// {kAlnum, 6, 20}, 21 letters fail because the run stops at 20 and one is left over.
bool Matches(const std::wstring& text, std::initializer_list<Run> pattern) {
    size_t at = 0;
    for (const Run& run : pattern) {
        size_t count = 0;
        while (at < text.size() && count < run.max && InClass(text[at], run.classes)) ++at, ++count;
        if (count < run.min) return false;
    }
    return at == text.size();
}

// The entry of `folder` whose name equals `name` without regard to ASCII letter case.
std::optional<fs::path> FindWithoutCase(const fs::path& folder, const std::string& name) {
    std::string wanted = name;
    StringToLower(wanted);
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty iteration and so no
    // match instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string candidate = entry.path().filename().string();
        StringToLower(candidate);
        if (candidate == wanted) return entry.path();
    }
    return std::nullopt;
}

}  // namespace

// The face goes first: closing the library also destroys the faces it still holds.
PackagedFont::~PackagedFont() {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
}

std::unique_ptr<PackagedFont> VHAppUtile::fontFromBundle(const std::string& name, double height) {
    // Refusing a slash keeps the name a single entry of the folder.
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    const auto path = FindWithoutCase(fs::path(platform::ResourceFolder()) / "NFonts", name + ".ttf");
    if (!path) return nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    // Evaluated left to right, so the face is used only once it has opened. The size is in 1/64
    // points, 12.5 becoming 800, and at 72 dpi a point equals a pixel.
    if (FT_New_Face(library, path->c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face) ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(height * 64.0)), 72, 72) != 0) {
        // The face is still null when opening it was what failed.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    return std::make_unique<PackagedFont>(library, face);
}

bool VHAppUtile::onlyInputTheNumber(const std::wstring& text) {
    return IsDigitText(text);
}

bool VHAppUtile::onlyInputNumberAndPoint(const std::wstring& text) {
    return IsDigitAndPointText(text);
}

// The order is fixed and both parts are required: "中abc123" passes, "abc123" and "abc123中" do not.
bool VHAppUtile::inputChineseOrLettersNumberslimit(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, kMany}, {kAlnum, 6, 20}});
}

// The letters and digits may be missing here, but the leading ideograph may not.
bool VHAppUtile::inputChineseOrLettersAndNumbersNum(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, kMany}, {kAlnum, 0, kMany}});
}

// Exactly one ideograph, then 6 to 20 digits.
bool VHAppUtile::inputChineseOrNumbersLimit(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, 1}, {kDigit, 6, 20}});
}

bool VHAppUtile::inputChineseOrNumbers(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, kMany}, {kDigit, 0, kMany}});
}

bool VHAppUtile::inputNumberOrLetters(const std::wstring& text) {
    return Matches(text, {{kAlnum, 6, 20}});
}

// A minimum of 0 accepts empty text, as in the three letter checks that follow.
bool VHAppUtile::inputLettersOrNumbers(const std::wstring& text) {
    return Matches(text, {{kAlnum, 0, kMany}});
}

bool VHAppUtile::InputCapitalAndLowercaseLetter(const std::wstring& text) {
    return Matches(text, {{kLetters, 0, kMany}});
}

bool VHAppUtile::onlyInputACapital(const std::wstring& text) {
    return Matches(text, {{kUpper, 0, kMany}});
}

bool VHAppUtile::onlyInputLowercaseLetter(const std::wstring& text) {
    return Matches(text, {{kLower, 0, kMany}});
}

bool VHAppUtile::onlyInputChineseCharacters(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, kMany}});
}

// Unlike inputChineseOrLettersAndNumbersNum, at least one letter or digit must follow the
// ideographs.
bool VHAppUtile::inputChineseOrLettersOrNumbersNum(const std::wstring& text) {
    return Matches(text, {{kIdeograph, 1, kMany}, {kAlnum, 1, kMany}});
}

bool VHAppUtile::isPureInt(const std::wstring& text) {
    return ScansAsWholeNumber(text, false);
}

bool VHAppUtile::isPureFloat(const std::wstring& text) {
    return ScansAsWholeNumber(text, true);
}

// localtime_r fills a local structure, which keeps concurrent calls from sharing a buffer.
std::string VHAppUtile::getDataYMDString() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::unique_ptr<cJSON, decltype(&cJSON_Delete)> VHAppUtile::convertJsonDataToDictionary(
    const std::optional<std::string>& text) {
    // Absent text gives null silently; only text that fails to parse writes a console line.
    if (!text) return {nullptr, &cJSON_Delete};
    std::string error;
    JsonTreePtr tree = ParseJsonText(*text, error);
    if (!tree) platform::ConsoleLog("+[VHAppUtile convertJsonDataToDictionary:],json解析失败：" + error);
    return tree;
}

std::optional<std::string> VHAppUtile::convertDictionaryToJsonData(const cJSON* dictionary) {
    // Checked before printing because cJSON would write NaN or infinity as null instead of
    // failing.
    if (dictionary == nullptr || JsonHasNonFiniteNumber(dictionary)) return std::nullopt;
    char* text = cJSON_Print(dictionary);
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    // The buffer came from cJSON's allocator, so it goes back through cJSON_free.
    cJSON_free(text);
    return out;
}
