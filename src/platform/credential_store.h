#pragma once
// Where the program keeps secrets such as the proxy password: the desktop's Secret Service
// (libsecret) when a session bus with a keyring answers, otherwise the configuration file,
// enciphered as the file keeps its other account values. Tests install an in-memory store.

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // false (value emptied) when the store holds nothing under `name`.
    virtual bool Get(const std::string& name, std::string& value) = 0;
    virtual bool Set(const std::string& name, const std::string& value) = 0;
    virtual bool Remove(const std::string& name) = 0;
    // True for the store that lives in the configuration file itself.
    virtual bool IsConfigurationFile() const { return false; }
};

// The items of the Secret Service, one per name, in the default collection.
class SecretServiceStore : public CredentialStore {
public:
    // True when a session bus is set and the Secret Service answers on it.
    static bool Available();
    bool Get(const std::string& name, std::string& value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Remove(const std::string& name) override;
};

// Section "Global" of the configuration file, values enciphered. A value there that is not
// valid enciphered text (written by an older version) is read as it is and enciphered.
class ConfigFileCredentialStore : public CredentialStore {
public:
    bool Get(const std::string& name, std::string& value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Remove(const std::string& name) override;
    bool IsConfigurationFile() const override { return true; }
};

class InMemoryCredentialStore : public CredentialStore {
public:
    bool Get(const std::string& name, std::string& value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Remove(const std::string& name) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// The process's store, chosen on first use; SetCredentialStore replaces it (tests).
std::shared_ptr<CredentialStore> GetCredentialStore();
void SetCredentialStore(std::shared_ptr<CredentialStore> store);

// The one reading of a stored enciphered value: the deciphered text when `stored` is valid
// enciphered text, else `stored` unchanged (a value written before values were enciphered).
std::string DecipherStoredValue(const std::string& stored, bool* wasEnciphered = nullptr);
