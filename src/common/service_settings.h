#pragma once
// Where the maker's services are: hosts, base addresses and ports. A packager sets them in the
// package's "keys.json"; a user's configuration section "Services" overrides them key by key.
// The package ships them empty ("not configured"): a feature whose service is not configured
// makes no request at all and the pages show it as unavailable.

#include <string>

enum class ServiceKind {
    kCloud,     // account, printers in the cloud, pictures, vendor material updates
    kStore,     // the model store
    kUpdate,    // the program's update information (on the cloud host)
    kAppStore,  // the application store's version lookup
    kFeedback,  // feedback and crash tickets (on the cloud host)
};

// The setting `name`: "Services"/name of the configuration when it holds a text, else the
// package key. False (value emptied) when neither gives one or it reads "not configured".
bool GetServiceSetting(const std::string& name, std::string& value);

// Whether the service's address is configured.
bool ServiceConfigured(ServiceKind kind);

// Whether a request URL names a host ("https://host/..."); a URL built from an address that
// is not configured has none and is never sent.
bool ServiceUrlHasHost(const std::string& url);
