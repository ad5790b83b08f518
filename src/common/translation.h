#pragma once
// Text tables of the current language, loaded from the package's "translation" folder, and
// the language choice: numbers 0 to 9 are English, simplified Chinese, traditional Chinese,
// German, French, Italian, Japanese, Korean, Thai and Russian; any other number reads the
// English files. The pages translate their own texts and learn the language by request.

#include <cjson/cJSON.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

class CTranslation {
public:
    using Table = std::map<std::string, std::string>;

    static CTranslation* shareInstance();

    // Replaces all five tables from the files of language `n`; a file that cannot be read
    // or parsed, or an absent member, gives empty tables.
    void readLanguageFiles(int n);
    void ChangeLanguage(int n);
    void InitialLanguage();
    // One entry per member; a member that is no string maps to "".
    static Table NSDictionaryToMap(const cJSON* object);

    // Copies taken under the lock, so readers never see a table being replaced.
    Table get_print_Json();
    Table get_graphic_Json();
    Table get_errorcode_Json();
    Table get_errormsg_Json();

protected:
    std::mutex m_lock;
    Table graphic_Json;
    Table print_Json;
    Table image_Json;
    Table errorcode_Json;
    Table errormsg_Json;
};

// The code and the text and error-message files (in the "translation" folder) of language
// `n`; English outside 0 to 9.
struct LanguageFiles {
    const char* code;
    const char* textFile;
    const char* errorFile;
};
const LanguageFiles& GetLanguageFiles(int n);

// "en", "zh", "tw", "de", "fr", "it", "jp", "kr", "th", "ru"; "en" outside 0 to 9.
std::string GetLanguageCode(int n);
// The number of exactly one of the codes above (case-sensitive); 0 for anything else.
int GetLanguageType(const std::string& code);
// The print table's text for the key; "[!]" + key when missing or empty.
std::wstring TranslateText(const std::wstring& key);

// The first preferred language of the environment: the first entry of LANGUAGE, else
// LC_ALL, LC_MESSAGES or LANG (the first that is set), without encoding or modifier.
std::string GetPreferredSystemLanguage();
// A locale or language name ("zh_CN", "zh-Hant", "de_AT.UTF-8", "ja") as a language number;
// 0 for English and every language without tables.
int LanguageNumberForLocale(const std::string& name);

// Stored "Global"/"Language" when `useConfig` is set and the key is there (read as a
// decimal integer, unchecked), else the system's preferred language.
void GetLanguage(int& out, bool useConfig);
// Loads the tables, stores the number in the configuration, tells the label font listener,
// signals the language change. Main thread.
void SetLanguage(int n);
// The 3D view's label font set of language `n`: 1 Korean, 2 Thai, 0 every other.
int LabelFontSetForLanguage(int n);
// Called by SetLanguage with the new language number (the 3D view loads its label font);
// an empty function removes it.
void SetLabelFontSetListener(std::function<void(int)> listener);
