#pragma once
// The stores of secrets such as the proxy password that need only the desktop: the Secret
// Service (libsecret) and an in-memory one (tests). The store in the configuration file and
// the choice of the process's store are in common/config_credential_store.h.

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

class InMemoryCredentialStore : public CredentialStore {
public:
    bool Get(const std::string& name, std::string& value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Remove(const std::string& name) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};
