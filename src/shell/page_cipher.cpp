#include "shell/page_cipher.h"

#include <vector>

#include "common/ciphers.h"
#include "common/file_helpers.h"
#include "common/package_keys.h"
#include "common/text_conversions.h"

namespace {

std::optional<std::string> Run(const std::string& input, const std::string& key, bool encipher) {
    if (key.empty()) return std::nullopt;
    const std::vector<unsigned char> bytes(input.begin(), input.end());
    const auto output = encipher ? AES256EncryptWithKey(bytes, key) : AES256DecryptWithKey(bytes, key);
    if (!output) return std::nullopt;
    return std::string(output->begin(), output->end());
}

}  // namespace

bool IsPlainPageFile(const std::string& path) {
    return path.find(".json") != std::string::npos || path.find(PlainResourceMarker) != std::string::npos;
}

std::optional<std::string> EncipherPageBytes(const std::string& plain, const std::string& key) {
    return Run(plain, key, true);
}

std::optional<std::string> DecipherPageBytes(const std::string& stored, const std::string& key) {
    return Run(stored, key, false);
}

bool DecipherPageFile(const std::wstring& path, std::string& body) {
    std::string key;
    if (!GetPackageKey(kPageCipherKeyName, key)) return false;
    std::string stored;
    if (!ReadWholeFile(WStringToString(path), stored)) return false;
    const auto plain = DecipherPageBytes(stored, key);
    if (!plain) return false;
    body += *plain;
    return true;
}
