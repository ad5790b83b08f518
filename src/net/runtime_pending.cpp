#include "net/runtime_pending.h"

#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
    static const std::string kept = "!$&()*+,-./:;=?@[]_~";
    std::string out;
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string::npos)
            out += static_cast<char>(c);
        else
            out += "%" + Hex(std::string(1, static_cast<char>(c)));
    }
    return out;
}

std::string& StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return text;
    for (size_t pos = 0; (pos = text.find(search, pos)) != std::string::npos; pos += replacement.size())
        text.replace(pos, search.size(), replacement);
    return text;
}

std::string& StringToUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string MD5HexString(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex = Hex(std::string(reinterpret_cast<char*>(digest), length));
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

std::int64_t GetRandomNumber(std::int64_t low, std::int64_t range) {
    std::srand(static_cast<unsigned>(std::clock()));
    const double x = std::rand() / 2147483647.0 * 82934829.0;
    return low + static_cast<std::int64_t>(x) % range;
}

void SortRequestParams(RequestParams& params) {
    std::vector<std::string> joined;
    for (const auto& [k, v] : params) joined.push_back(k + "*==*" + v);
    const auto less = [](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
        return a.size() < b.size();
    };
    std::stable_sort(joined.begin(), joined.end(), less);
    params.clear();
    for (const std::string& text : joined) {
        size_t cut = text.find_first_of("*=");
        params.emplace_back(text.substr(0, cut), text.substr(cut + 4));
    }
}

std::string UrlEncodeComponent(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            out += "%" + Hex(std::string(1, static_cast<char>(c)));
    }
    return out;
}

bool IsDoubleEqual(double a, double b) { return std::abs(a - b) < 1e-7; }

std::string String_Encrypt(const std::string& text) { return text.empty() ? "" : "ZQ" + Hex(text); }

std::string String_Decrypt(const std::string& hex) {
    if (hex.size() < 2 || hex.compare(0, 2, "ZQ") != 0 || hex.size() % 2 != 0) return {};
    std::string out;
    for (size_t i = 2; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2X", &value) != 1) return {};
        out += static_cast<char>(value);
    }
    return out;
}

namespace {
std::mutex g_keysMutex;
std::string g_keysFile;
std::mutex g_configMutex;
std::map<std::string, std::map<std::string, std::string>> g_config;
}  // namespace

void SetPackageKeysFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    g_keysFile = path;
}

bool GetPackageKey(const std::string& name, std::string& value) {
    value.clear();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        path = g_keysFile.empty() ? std::string(ZQ_RESOURCE_DIR) + "/keys.json" : g_keysFile;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    cJSON* root = cJSON_Parse(text.str().c_str());
    cJSON* item = cJSON_GetObjectItem(root, name.c_str());
    const bool ok = cJSON_IsString(item);
    if (ok) value = item->valuestring;
    cJSON_Delete(root);
    return ok;
}

int ReadConfigValue(const std::string& section, const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    auto s = g_config.find(section);
    if (s == g_config.end()) return -205;
    auto k = s->second.find(key);
    if (k == s->second.end()) return -206;
    value = k->second;
    return 0;
}

int WriteConfigValue(const std::string& section, const std::string& key, const std::string& value, bool) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_config[section][key] = value;
    return 0;
}

int DeleteConfigKey(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    auto s = g_config.find(section);
    if (s != g_config.end()) s->second.erase(key);
    return 0;
}

int Json_GetData(cJSON* node, const std::string& name, std::string& out) {
    out.clear();
    cJSON* item = node ? cJSON_GetObjectItem(node, name.c_str()) : nullptr;
    if (!cJSON_IsString(item)) return -102;
    out = item->valuestring;
    return 0;
}

int Json_GetData_INT(cJSON* node, const std::string& name, int& out) {
    cJSON* item = node ? cJSON_GetObjectItem(node, name.c_str()) : nullptr;
    if (!item) {
        out = -999;
        return -101;
    }
    out = item->valueint;
    return 0;
}

namespace {
struct CountingSemaphore {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
};
CountingSemaphore g_semaphores[3];
}  // namespace

bool TakeTransferSemaphore(TransferSemaphore which, unsigned milliseconds) {
    CountingSemaphore& s = g_semaphores[static_cast<int>(which)];
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return s.count > 0; })) return false;
    --s.count;
    return true;
}

void SignalTransferSemaphore(TransferSemaphore which) {
    CountingSemaphore& s = g_semaphores[static_cast<int>(which)];
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.count;
    s.cv.notify_one();
}
