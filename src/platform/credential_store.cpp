#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.zqstudio.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

}  // namespace

bool SecretServiceStore::Available() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (error) g_error_free(error);
    if (!service) return false;
    // A keyring must be there to hold the items.
    GList* collections = secret_service_get_collections(service);
    const bool ok = collections != nullptr;
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    return ok;
}

bool SecretServiceStore::Get(const std::string& name, std::string& value) {
    value.clear();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!secret) return false;
    value = secret;
    secret_password_free(secret);
    return true;
}

bool SecretServiceStore::Set(const std::string& name, const std::string& value) {
    GError* error = nullptr;
    const std::string label = "ZQ Studio " + name;
    const gboolean ok =
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &error, "name", name.c_str(), nullptr);
    if (error) g_error_free(error);
    return ok;
}

bool SecretServiceStore::Remove(const std::string& name) {
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    const bool ok = error == nullptr;
    if (error) g_error_free(error);
    return ok;
}

bool InMemoryCredentialStore::Get(const std::string& name, std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find(name);
    value = it == m_values.end() ? std::string() : it->second;
    return it != m_values.end();
}

bool InMemoryCredentialStore::Set(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[name] = value;
    return true;
}

bool InMemoryCredentialStore::Remove(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.erase(name);
    return true;
}
