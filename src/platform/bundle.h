#pragma once
// The application package: its resource folder and the values of its information file
// "Info.json" in that folder (the bundle's information dictionary).

#include <string>

namespace platform {

// The folder set by the program entry (or a test), else "resources" next to the
// executable when it exists, else the resource folder of the source tree.
std::string ResourceFolder();
// An empty folder clears the setting. Takes effect at once, also for the info values.
void SetResourceFolder(const std::string& folder);

// The string value of `key` in Info.json; empty when the file, the key or a string value is
// missing.
std::string BundleInfoValue(const std::string& key);
// BundleInfoValue("CFBundleName").
std::string BundleName();

}  // namespace platform
