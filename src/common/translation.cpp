#include "common/translation.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"

namespace {

constexpr LanguageFiles kLanguages[] = {
    {"en", "local_en.json", "local_en_error.json"},
    {"zh", "local_zh.json", "local_zh_error.json"},
    {"tw", "local_Fchina.json", "local_Fchina_error.json"},
    {"de", "local_German.json", "local_German_error.json"},
    {"fr", "local_French.json", "local_French_error.json"},
    {"it", "local_italian.json", "local_italian_error.json"},
    {"jp", "local_Japanese.json", "local_Japanese_error.json"},
    {"kr", "local_Korean.json", "local_Korean_error.json"},
    {"th", "local_Thai.json", "local_Thai_error.json"},
    {"ru", "local_Russian.json", "local_Russian_error.json"},
};

using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonTree ReadJsonFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return JsonTree(nullptr, &cJSON_Delete);
    return JsonTree(cJSON_Parse(text.c_str()), &cJSON_Delete);
}

CTranslation::Table MemberTable(const JsonTree& tree, const char* member) {
    return CTranslation::NSDictionaryToMap(cJSON_GetObjectItemCaseSensitive(tree.get(), member));
}

}  // namespace

const LanguageFiles& GetLanguageFiles(int n) {
    return n >= 0 && n <= 9 ? kLanguages[n] : kLanguages[0];
}

CTranslation* CTranslation::shareInstance() {
    static CTranslation* shared = new CTranslation();
    return shared;
}

CTranslation::Table CTranslation::NSDictionaryToMap(const cJSON* object) {
    Table table;
    if (!cJSON_IsObject(object)) return table;
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        if (item->string == nullptr) continue;
        table[item->string] = cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
    }
    return table;
}

void CTranslation::readLanguageFiles(int n) {
    const std::string folder = WStringToString(GetResourcePath()) + "/translation/";
    const LanguageFiles& entry = GetLanguageFiles(n);
    const JsonTree text = ReadJsonFile(folder + entry.textFile);
    const JsonTree errors = ReadJsonFile(folder + entry.errorFile);
    const JsonTree codes = ReadJsonFile(folder + "errorcode.json");
    Table graphic = MemberTable(text, "graphic");
    Table print = MemberTable(text, "print");
    Table image = MemberTable(text, "image");
    Table errormsg = MemberTable(errors, "errormsg");
    Table errorcode = MemberTable(codes, "errorcode");
    std::lock_guard<std::mutex> lock(m_lock);
    graphic_Json.swap(graphic);
    print_Json.swap(print);
    image_Json.swap(image);
    errormsg_Json.swap(errormsg);
    errorcode_Json.swap(errorcode);
}

void CTranslation::ChangeLanguage(int n) {
    readLanguageFiles(n);
}

void CTranslation::InitialLanguage() {
    readLanguageFiles(0);
}

CTranslation::Table CTranslation::get_print_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return print_Json;
}

CTranslation::Table CTranslation::get_graphic_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return graphic_Json;
}

CTranslation::Table CTranslation::get_errorcode_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return errorcode_Json;
}

CTranslation::Table CTranslation::get_errormsg_Json() {
    std::lock_guard<std::mutex> lock(m_lock);
    return errormsg_Json;
}

std::string GetLanguageCode(int n) {
    return GetLanguageFiles(n).code;
}

int GetLanguageType(const std::string& code) {
    for (int n = 1; n <= 9; ++n) {
        if (code == kLanguages[n].code) return n;
    }
    return 0;
}

std::wstring TranslateText(const std::wstring& key) {
    const std::string utf8 = WStringToString(key);
    CTranslation* translation = CTranslation::shareInstance();
    const CTranslation::Table table =
        translation != nullptr ? translation->get_print_Json() : CTranslation::Table();
    const auto it = table.find(utf8);
    std::wstring text = it == table.end() ? std::wstring() : StringToWString(it->second);
    if (text.empty()) text = L"[!]" + key;
    return text;
}

std::string GetPreferredSystemLanguage() {
    std::string name;
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr && *list != '\0') {
        name = list;
        name = name.substr(0, name.find(':'));
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!name.empty()) break;
        if (const char* v = std::getenv(var); v != nullptr) name = v;
    }
    return name.substr(0, name.find_first_of(".@"));
}

int LanguageNumberForLocale(const std::string& name) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    const size_t cut = base.find_first_of("_-");
    std::string language = base.substr(0, cut);
    std::string rest = cut == std::string::npos ? std::string() : base.substr(cut + 1);
    StringToLower(language);
    StringToLower(rest);
    if (language == "zh") {
        // Traditional script or the regions that write it.
        for (const char* t : {"hant", "tw", "hk", "mo"}) {
            if (rest == t || rest.rfind(std::string(t) + "-", 0) == 0 ||
                rest.rfind(std::string(t) + "_", 0) == 0)
                return 2;
        }
        return 1;
    }
    static const std::pair<const char*, int> kNames[] = {
        {"de", 3}, {"fr", 4}, {"it", 5}, {"ja", 6}, {"jp", 6}, {"ko", 7}, {"kr", 7}, {"th", 8}, {"ru", 9}};
    for (const auto& [lang, number] : kNames) {
        if (language == lang) return number;
    }
    return 0;
}

void GetLanguage(int& out, bool useConfig) {
    out = 0;
    if (useConfig) {
        std::string value;
        if (ReadConfigValue("Global", "Language", value) == 0) {
            out = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
            return;
        }
    }
    out = LanguageNumberForLocale(GetPreferredSystemLanguage());
}

namespace {

std::mutex g_fontSetMutex;
std::function<void(int)> g_fontSetListener;

}  // namespace

int LabelFontSetForLanguage(int n) {
    return n == 7 ? 1 : n == 8 ? 2 : 0;
}

void SetLabelFontSetListener(std::function<void(int)> listener) {
    std::lock_guard lock(g_fontSetMutex);
    g_fontSetListener = std::move(listener);
}

void SetLanguage(int n) {
    CTranslation::shareInstance()->ChangeLanguage(n);
    WriteConfigValue("Global", "Language", std::to_string(n), true);
    // The 3D view (a layer above) installs the listener when its GL context is ready and
    // loads the label font of the new language.
    std::function<void(int)> listener;
    {
        std::lock_guard lock(g_fontSetMutex);
        listener = g_fontSetListener;
    }
    if (listener) listener(n);
    SignalSemaphore(ProcessSemaphores[LanguageChangedSemaphore]);
}
