#include "common/config_credential_store.h"

#include <mutex>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/text_conversions.h"

namespace {

const char* const kConfigSection = "Global";

std::mutex g_storeMutex;
std::shared_ptr<CredentialStore> g_store;

}  // namespace

std::string DecipherStoredValue(const std::string& stored, bool* wasEnciphered) {
    const std::string plain = String_Decrypt(stored);
    // Deciphering any other text gives nothing or bytes that are no UTF-8 text.
    const bool enciphered = !plain.empty() && !Utf8ToWString(plain.c_str()).empty();
    if (wasEnciphered) *wasEnciphered = enciphered;
    return enciphered ? plain : stored;
}

bool ConfigFileCredentialStore::Get(const std::string& name, std::string& value) {
    value.clear();
    std::string stored;
    if (ReadConfigValue(kConfigSection, name, stored) != 0) return false;
    bool enciphered = false;
    value = DecipherStoredValue(stored, &enciphered);
    if (!enciphered && !value.empty()) Set(name, value);
    return true;
}

bool ConfigFileCredentialStore::Set(const std::string& name, const std::string& value) {
    const std::string enciphered = value.empty() ? std::string() : String_Encrypt(value);
    // Without the cipher key nothing is stored: neither the clear text nor an empty value.
    if (!value.empty() && enciphered.empty()) return false;
    return WriteConfigValue(kConfigSection, name, enciphered, true) == 0;
}

bool ConfigFileCredentialStore::Remove(const std::string& name) {
    DeleteConfigKey(kConfigSection, name);
    return true;
}

std::shared_ptr<CredentialStore> GetCredentialStore() {
    std::lock_guard<std::mutex> lock(g_storeMutex);
    if (!g_store) {
        if (SecretServiceStore::Available())
            g_store = std::make_shared<SecretServiceStore>();
        else
            g_store = std::make_shared<ConfigFileCredentialStore>();
    }
    return g_store;
}

void SetCredentialStore(std::shared_ptr<CredentialStore> store) {
    std::lock_guard<std::mutex> lock(g_storeMutex);
    g_store = std::move(store);
}
