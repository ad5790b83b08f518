// The package's translation tables against the program's source: every text key that the
// native code translates and every error code it can report has a text in each of the ten
// languages. The keys are read from the source itself (the calls of the translation
// functions and of the helpers that pass their argument on), so a new key without texts
// fails here with the list of what is missing.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/translation.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZQ_SOURCE_TREE;

// The ten languages' files as the program reads them.
std::vector<LanguageFiles> Languages(int first) {
    std::vector<LanguageFiles> languages;
    for (int n = first; n <= 9; ++n) languages.push_back(GetLanguageFiles(n));
    return languages;
}

// Functions whose argument literals are text keys: the lookups themselves and the helpers
// that hand their argument to one. `file` limits a short local name to its own file.
struct Translator {
    const char* name;
    const char* file;
    const char* table;
};

const Translator kTranslators[] = {
    {"TranslateText", "", "print"},
    {"GetGraphicText", "", "graphic"},
    {"GraphicText", "view/context_menu.cpp", "graphic"},
    {"createMenuItemsWithText", "view/context_menu.cpp", "graphic"},
    {"ShowPrinterNotice", "", "print"},
    {"ShowSaveError", "", "print"},
    {"ShowStoreError", "", "print"},
    {"ShowError", "handlers/printer_file_runner.cpp", "print"},
    {"Confirm", "handlers/printer_file_runner.cpp", "print"},
    {"Tr", "store/store_ctrl_detail_page.cpp", "print"},
    {"text", "shell/app_store_update.cpp", "print"},
    {"t", "common/modal_dialogs.cpp", "print"},
};

// Tables of keys that a loop hands to a lookup.
struct KeyArray {
    const char* name;
    const char* file;
    const char* table;
};

const KeyArray kKeyArrays[] = {
    {"kInfoLabels", "view/gl_sence_popups.cpp", "graphic"},
    {"labels", "scene/model_controller_info.cpp", "graphic"},
    {"kCopyItems", "view/context_menu.cpp", "graphic"},
};

// Lookups whose key is computed: where, the argument as written, and what it can be. A
// computed key that is not listed here fails the scan.
struct ComputedKey {
    const char* file;
    const char* argument;
};

const ComputedKey kComputedKeys[] = {
    // The definitions and the helpers above pass their own parameter on.
    {"common/translation.h", "const std::wstring& key"},
    {"common/translation.cpp", "const std::wstring& key"},
    {"scene/model_controller.h", "const std::wstring& text"},
    {"view/model_control.h", "const std::wstring& text"},
    {"scene/model_controller.cpp", "const std::wstring& text"},
    {"view/context_menu.cpp", "text"},
    {"view/context_menu.cpp", "const wchar_t* text"},
    {"view/context_menu.cpp", "entry.text"},
    {"view/context_menu.cpp", "const std::wstring& text"},
    {"view/gl_sence_popups.cpp", "kInfoLabels[i]"},
    {"scene/model_controller_info.cpp", "labels[0]"},
    {"scene/model_controller_info.cpp", "labels[i + 1]"},
    {"handlers/printer_list_handlers.cpp", "text"},
    {"handlers/scene_handlers_save.cpp", "message"},
    {"handlers/store_publish_handlers.cpp", "key"},
    {"handlers/printer_file_runner.cpp", "message"},
    {"handlers/printer_file_runner.cpp", "question"},
    {"handlers/printer_file_runner.cpp", "warning"},
    {"handlers/printer_file_runner.cpp", "outcome.message"},
    {"store/store_ctrl_detail_page.cpp", "key"},
    {"shell/app_store_update.cpp", "key"},
    {"common/modal_dialogs.cpp", "key"},
    // Plate names come from the printer or the service and keep their own name when the
    // table has none (the code compares with the missing-text marker).
    {"printjob/build_plates.cpp", "key"},
};

// Keys built as a prefix and a number: the page's printer status texts. The printer reports
// -1 (no status) and the states 0 to 32.
struct KeyFamily {
    const char* prefix;
    int first, last;
};

const KeyFamily kKeyFamilies[] = {{"PrinterStatus", -1, 32}};

// Negative literals of the source that are no error codes: coordinates, limits, the year
// of the zip time stamp, value ranges of a file format.
const std::map<std::string, std::set<int>> kNotCodes = {
    {"printjob/printer_information.cpp", {-120, -263}},
    {"printjob/nozzle_calibration.cpp", {-196}},
    {"toolpath/direct_print.cpp", {-132, -198, -264}},
    {"common/zip_archive.cpp", {-1980}},
    {"toolpath/prog_cmd.cpp", {-10000}},
    {"ext/ply/ply_reader.cpp", {-128, -32768}},
    {"slicer/stl_path_builder_layers.cpp", {-1000}},
};

// Codes that no literal of three digits names: the small failure codes of the printer busy
// flag and the link helpers, and the connection refusals that the LAN code computes from the
// printer's refusal status (-602 to -605).
const int kComputedCodes[] = {-1, -2, -3, -4, -5, -602, -603, -604, -605};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The code with comments blanked out; literals stay as written.
std::string WithoutComments(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '"' || c == '\'') {
            if (c == '"' && i > 0 && out[i - 1] == 'R') {
                const size_t open = out.find('(', i);
                const std::string end = ")" + out.substr(i + 1, open - i - 1) + "\"";
                const size_t close = out.find(end, open);
                i = close == std::string::npos ? out.size() : close + end.size() - 1;
                continue;
            }
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n') out[i] = ' ';
            --i;
        }
    }
    return out;
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The text of a string literal whose opening quote is at `quote`; `end` is set past it.
std::string LiteralText(const std::string& code, size_t quote, size_t& end) {
    std::string text;
    size_t i = quote + 1;
    for (; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] != '\\') {
            text.push_back(code[i]);
            continue;
        }
        const char e = code[++i];
        if (e == 'u') {
            AppendUtf8(text, static_cast<unsigned>(std::stoul(code.substr(i + 1, 4), nullptr, 16)));
            i += 4;
        } else if (e == 'n') {
            text.push_back('\n');
        } else if (e == 'r') {
            text.push_back('\r');
        } else if (e == 't') {
            text.push_back('\t');
        } else {
            text.push_back(e);
        }
    }
    end = i + 1;
    return text;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// One argument: the keys it is made of (a literal, adjacent literals joined, or a choice
// "c ? L"a" : L"b"" of two), or, when it only starts with a literal, that literal as a
// prefix; neither when it holds none.
struct Argument {
    std::string written;
    std::vector<std::string> literals;
    bool isLiteral = false, isPrefix = false;
};

// The literal (adjacent literals joined) at `i` of `w`; `i` is moved past it and the blanks
// after it. False when there is none.
bool ReadLiteralAt(const std::string& w, size_t& i, std::string& text) {
    const auto blanks = [&] {
        while (i < w.size() && std::isspace(static_cast<unsigned char>(w[i]))) ++i;
    };
    blanks();
    bool any = false;
    while (w.compare(i, 2, "L\"") == 0 || w.compare(i, 3, "u8\"") == 0 || (i < w.size() && w[i] == '"')) {
        size_t end = 0;
        text += LiteralText(w, w.find('"', i), end);
        i = end;
        any = true;
        blanks();
    }
    return any;
}

Argument ReadArgument(const std::string& text) {
    Argument a;
    a.written = Trim(text);
    const std::string& w = a.written;
    size_t i = 0;
    std::string first;
    if (ReadLiteralAt(w, i, first)) {
        a.literals.push_back(first);
        a.isLiteral = i == w.size();
        a.isPrefix = i < w.size() && w[i] == '+';
        return a;
    }
    const size_t question = w.find('?');
    if (question == std::string::npos || w.find('"') < question) return a;
    i = question + 1;
    std::string yes, no;
    if (!ReadLiteralAt(w, i, yes) || i >= w.size() || w[i] != ':') return a;
    ++i;
    if (!ReadLiteralAt(w, i, no) || i != w.size()) return a;
    a.literals = {yes, no};
    a.isLiteral = true;
    return a;
}

// The arguments of the call whose opening parenthesis is at `open`.
std::vector<Argument> ReadArguments(const std::string& code, size_t open) {
    std::vector<Argument> arguments;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            for (++i; i < code.size() && code[i] != c; ++i)
                if (code[i] == '\\') ++i;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) {
                const std::string last = code.substr(start, i - start);
                if (!Trim(last).empty() || !arguments.empty()) arguments.push_back(ReadArgument(last));
                return arguments;
            }
        } else if (c == ',' && depth == 1) {
            arguments.push_back(ReadArgument(code.substr(start, i - start)));
            start = i + 1;
        }
    }
    return arguments;
}

size_t LineOf(const std::string& code, size_t at) {
    return std::count(code.begin(), code.begin() + at, '\n') + 1;
}

struct SourceKeys {
    std::map<std::string, std::set<std::string>> keys;  // table -> keys
    std::set<int> codes;
    std::vector<std::string> problems;
};

SourceKeys ScanSource() {
    SourceKeys found;
    const fs::path src = kSource / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string file = entry.path().lexically_relative(src).generic_string();
        const std::string code = WithoutComments(ReadAll(entry.path()));

        for (const Translator& t : kTranslators) {
            if (*t.file && file != t.file) continue;
            const std::string name = t.name;
            for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
                if (at > 0 && IsWordChar(code[at - 1])) continue;
                size_t open = at + name.size();
                while (open < code.size() && code[open] == ' ') ++open;
                if (open >= code.size() || code[open] != '(') continue;
                const bool lookup = name == "TranslateText" || name == "GetGraphicText";
                for (const Argument& a : ReadArguments(code, open)) {
                    const std::string where = file + ":" + std::to_string(LineOf(code, at));
                    if (a.isLiteral) {
                        found.keys[t.table].insert(a.literals.begin(), a.literals.end());
                    } else if (a.isPrefix) {
                        const bool known =
                            std::any_of(std::begin(kKeyFamilies), std::end(kKeyFamilies),
                                        [&](const KeyFamily& f) { return a.literals[0] == f.prefix; });
                        if (!known)
                            found.problems.push_back(where + ": a key built from \"" + a.literals[0] + "\"");
                    } else if (lookup) {
                        const bool known = std::any_of(
                            std::begin(kComputedKeys), std::end(kComputedKeys),
                            [&](const ComputedKey& k) { return file == k.file && a.written == k.argument; });
                        if (!known) found.problems.push_back(where + ": a computed key (" + a.written + ")");
                    }
                }
            }
        }

        for (const KeyArray& k : kKeyArrays) {
            if (file != k.file) continue;
            const std::string name = k.name;
            size_t at = code.find(name + "[");
            for (; at != std::string::npos && at > 0 && IsWordChar(code[at - 1]);
                 at = code.find(name + "[", at + 1)) {
            }
            const size_t open = at == std::string::npos ? at : code.find('{', at);
            if (open == std::string::npos) {
                found.problems.push_back(file + ": the key table " + name + " is gone");
                continue;
            }
            const size_t close = code.find("};", open);
            for (size_t q = code.find("L\"", open); q != std::string::npos && q < close;
                 q = code.find("L\"", q)) {
                size_t end = 0;
                found.keys[k.table].insert(LiteralText(code, q + 1, end));
                q = end;
            }
        }

        // Error codes: negative whole-number literals of three to five digits.
        const auto skip = kNotCodes.find(file);
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            const char c = code[i];
            if (c == '"' || c == '\'') {
                for (++i; i < code.size() && code[i] != c; ++i)
                    if (code[i] == '\\') ++i;
                continue;
            }
            if (c != '-' || !std::isdigit(static_cast<unsigned char>(code[i + 1]))) continue;
            if (i > 0 && (IsWordChar(code[i - 1]) || code[i - 1] == '.')) continue;
            size_t e = i + 1;
            while (e < code.size() && std::isdigit(static_cast<unsigned char>(code[e]))) ++e;
            const size_t digits = e - i - 1;
            const char next = e < code.size() ? code[e] : ' ';
            if (digits < 3 || digits > 5 || next == '.' || next == 'e' || next == 'f' || next == 'x' ||
                IsWordChar(next)) {
                i = e - 1;
                continue;
            }
            const int value = -std::stoi(code.substr(i + 1, digits));
            i = e - 1;
            if (skip != kNotCodes.end() && skip->second.count(value)) continue;
            found.codes.insert(value);
        }
    }
    found.codes.insert(std::begin(kComputedCodes), std::end(kComputedCodes));
    for (const KeyFamily& f : kKeyFamilies)
        for (int n = f.first; n <= f.last; ++n) found.keys["print"].insert(f.prefix + std::to_string(n));
    return found;
}

const SourceKeys& Scanned() {
    static const SourceKeys keys = ScanSource();
    return keys;
}

struct Json {
    cJSON* root = nullptr;
    explicit Json(const fs::path& path) { root = cJSON_Parse(ReadAll(path).c_str()); }
    ~Json() { cJSON_Delete(root); }
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;
};

std::map<std::string, std::string> Member(const cJSON* root, const char* name) {
    std::map<std::string, std::string> table;
    const cJSON* object = cJSON_GetObjectItemCaseSensitive(root, name);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, object) {
        if (cJSON_IsString(item) && item->valuestring != nullptr) table[item->string] = item->valuestring;
    }
    return table;
}

std::string Missing(const std::set<std::string>& keys, const std::map<std::string, std::string>& table) {
    std::string list;
    for (const auto& key : keys) {
        const auto it = table.find(key);
        if (it == table.end() || it->second.empty()) list += "\n  \"" + key + "\"";
    }
    return list;
}

fs::path Translation(const char* name) {
    return kSource / "resources" / "translation" / name;
}

TEST(TranslationSourceScan, FindsTheKeysAndCodesOfTheSource) {
    const SourceKeys& s = Scanned();
    std::string problems;
    for (const auto& p : s.problems) problems += "\n  " + p;
    EXPECT_TRUE(s.problems.empty()) << "keys the scan cannot follow; list them in this test:" << problems;
    // Keys from each kind of source the scan follows: a direct call, a helper, a key table,
    // a key family, an escaped literal.
    const auto& print = s.keys.at("print");
    const auto& graphic = s.keys.at("graphic");
    for (const char* key : {"ERROR", "OK", "Skip this version", "Keep_on_download", "PrinterStatus5",
                            "Warning: Don't power off printer during updating!", "No Model Selected",
                            "ERROR\xEF\xBC\x9APlease select the model you need to upload",
                            "Connection Success", "ERROR: Connection Failed"})
        EXPECT_EQ(print.count(key), 1u) << key;
    for (const char* key : {"Facet Number: ", "TSKMATERIAL: ", "custom", "Voxelization", "Copy"})
        EXPECT_EQ(graphic.count(key), 1u) << key;
    for (int code : {-100, -209, -401, -1602, -2822, -3104, -3181, -4302})
        EXPECT_EQ(s.codes.count(code), 1u) << code;
    for (int code : {-128, -1980, -264}) EXPECT_EQ(s.codes.count(code), 0u) << code;
}

}  // namespace

// Beside LanguageFiles (the global namespace), where the test names' printer looks for it.
static void PrintTo(const LanguageFiles& language, std::ostream* out) {
    *out << language.code;
}

namespace {

class LanguageTables : public ::testing::TestWithParam<LanguageFiles> {};

TEST_P(LanguageTables, HoldEveryKeyTheCodeTranslates) {
    const LanguageFiles& language = GetParam();
    Json file(Translation(language.textFile));
    ASSERT_NE(file.root, nullptr) << language.textFile << " is missing or not JSON";
    for (const char* member : {"graphic", "print", "image"})
        EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(file.root, member)))
            << language.textFile << " lacks \"" << member << "\"";
    for (const char* table : {"print", "graphic"}) {
        const std::string missing = Missing(Scanned().keys.at(table), Member(file.root, table));
        EXPECT_TRUE(missing.empty()) << language.textFile << ", \"" << table << "\" lacks:" << missing;
    }
}

TEST_P(LanguageTables, HoldAMessageForEveryErrorCode) {
    const LanguageFiles& language = GetParam();
    Json file(Translation(language.errorFile));
    ASSERT_NE(file.root, nullptr) << language.errorFile << " is missing or not JSON";
    std::set<std::string> codes;
    for (int code : Scanned().codes) codes.insert(std::to_string(code));
    const std::string missing = Missing(codes, Member(file.root, "errormsg"));
    EXPECT_TRUE(missing.empty()) << language.errorFile << ", \"errormsg\" lacks:" << missing;
}

INSTANTIATE_TEST_SUITE_P(TenLanguages, LanguageTables, ::testing::ValuesIn(Languages(0)),
                         [](const auto& info) { return std::string(info.param.code); });

class TranslatedTables : public ::testing::TestWithParam<LanguageFiles> {};

// A translation is no copy of the English table: most of its texts differ from English.
TEST_P(TranslatedTables, AreNoCopiesOfEnglish) {
    const LanguageFiles& language = GetParam();
    Json english(Translation("local_en.json")), file(Translation(language.textFile));
    Json englishErrors(Translation("local_en_error.json")), errors(Translation(language.errorFile));
    ASSERT_TRUE(english.root && file.root && englishErrors.root && errors.root);
    const auto count = [](const std::map<std::string, std::string>& en,
                          const std::map<std::string, std::string>& t) {
        size_t same = 0;
        for (const auto& [key, text] : t) {
            const auto it = en.find(key);
            if (it != en.end() && it->second == text) ++same;
        }
        return std::make_pair(same, t.size());
    };
    const auto [samePrint, print] = count(Member(english.root, "print"), Member(file.root, "print"));
    const auto [sameErrors, messages] =
        count(Member(englishErrors.root, "errormsg"), Member(errors.root, "errormsg"));
    EXPECT_LT(samePrint * 10, print) << language.textFile << ": " << samePrint << " of " << print
                                     << " texts are English";
    EXPECT_EQ(sameErrors, 0u) << language.errorFile << ": " << sameErrors << " messages are English";
}

INSTANTIATE_TEST_SUITE_P(NineLanguages, TranslatedTables, ::testing::ValuesIn(Languages(1)),
                         [](const auto& info) { return std::string(info.param.code); });

TEST(ErrorCodeTable, HoldsAShortTextForEveryErrorCode) {
    Json file(Translation("errorcode.json"));
    ASSERT_NE(file.root, nullptr);
    std::set<std::string> codes;
    for (int code : Scanned().codes) codes.insert(std::to_string(code));
    const std::string missing = Missing(codes, Member(file.root, "errorcode"));
    EXPECT_TRUE(missing.empty()) << "errorcode.json lacks:" << missing;
}

}  // namespace
