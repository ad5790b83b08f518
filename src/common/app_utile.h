#pragma once
// Stateless helpers of the interface code: the packaged fonts of "NFonts", the yes/no checks
// that keep input fields numeric, a compact time stamp and JSON text conversions. Any thread.

#include <cjson/cJSON.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <string>

// A packaged TrueType font opened at a size; owns its face and library.
class PackagedFont {
public:
    PackagedFont(FT_Library library, FT_Face face) : m_library(library), m_face(face) {}
    ~PackagedFont();
    PackagedFont(const PackagedFont&) = delete;
    PackagedFont& operator=(const PackagedFont&) = delete;
    FT_Face face() const { return m_face; }

private:
    FT_Library m_library;
    FT_Face m_face;
};

class VHAppUtile {
public:
    // "NFonts/<name>.ttf" among the package resources (the name found without regard to
    // letter case) at `height` points; null when missing or not a font.
    static std::unique_ptr<PackagedFont> fontFromBundle(const std::string& name, double height);

    // Whole-text pattern checks; the names promise more than the patterns test.
    static bool onlyInputTheNumber(const std::wstring& text);
    static bool onlyInputNumberAndPoint(const std::wstring& text);
    static bool inputChineseOrLettersNumberslimit(const std::wstring& text);
    static bool inputChineseOrLettersAndNumbersNum(const std::wstring& text);
    static bool inputChineseOrNumbersLimit(const std::wstring& text);
    static bool inputChineseOrNumbers(const std::wstring& text);
    static bool inputNumberOrLetters(const std::wstring& text);
    static bool inputLettersOrNumbers(const std::wstring& text);
    static bool InputCapitalAndLowercaseLetter(const std::wstring& text);
    static bool onlyInputACapital(const std::wstring& text);
    static bool onlyInputLowercaseLetter(const std::wstring& text);
    static bool onlyInputChineseCharacters(const std::wstring& text);
    static bool inputChineseOrLettersOrNumbersNum(const std::wstring& text);
    // One number and nothing else but white space around it.
    static bool isPureInt(const std::wstring& text);
    static bool isPureFloat(const std::wstring& text);

    // Local time as "yyyyMMddHHmmss".
    static std::string getDataYMDString();
    // The parsed value; null (and one console line) when the text is not JSON.
    static std::unique_ptr<cJSON, decltype(&cJSON_Delete)> convertJsonDataToDictionary(
        const std::optional<std::string>& text);
    // Indented JSON text; none when the value cannot be written (a number not finite).
    static std::optional<std::string> convertDictionaryToJsonData(const cJSON* dictionary);
};
