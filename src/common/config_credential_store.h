#pragma once
// Where the program keeps secrets such as the proxy password: the desktop's Secret Service
// (libsecret) when a session bus with a keyring answers, otherwise the configuration file,
// enciphered as the file keeps its other account values. Tests install an in-memory store.

#include <memory>
#include <string>

#include "platform/credential_store.h"

// Section "Global" of the configuration file, values enciphered. A value there that is not
// valid enciphered text (written by an older version) is read as it is and enciphered.
class ConfigFileCredentialStore : public CredentialStore {
public:
    bool Get(const std::string& name, std::string& value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Remove(const std::string& name) override;
    bool IsConfigurationFile() const override { return true; }
};

// The process's store, chosen on first use; SetCredentialStore replaces it (tests).
std::shared_ptr<CredentialStore> GetCredentialStore();
void SetCredentialStore(std::shared_ptr<CredentialStore> store);

// The one reading of a stored enciphered value: the deciphered text when `stored` is valid
// enciphered text, else `stored` unchanged (a value written before values were enciphered).
std::string DecipherStoredValue(const std::string& stored, bool* wasEnciphered = nullptr);
