#pragma once
// The user defaults of the application: one JSON object of named values in
// $XDG_CONFIG_HOME/zqstudio/user-defaults.json (else ~/.config/...). Every change is written
// out at once; Synchronize has nothing left to do and keeps the callers' order of
// calls. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace platform {

class UserDefaults {
public:
    static bool Has(const std::string& key);
    static std::optional<std::string> GetString(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    // None when the key is missing or holds no array of texts.
    static std::optional<std::vector<std::string>> GetStringArray(const std::string& key);
    static void SetStringArray(const std::string& key, const std::vector<std::string>& values);
    static bool GetBool(const std::string& key);
    static void SetBool(const std::string& key, bool value);
    static void Remove(const std::string& key);
    static void Synchronize();

    // Points the defaults at another file (tests); forgets what was read. Empty: the default.
    static void SetFile(const std::string& path);
    // The file the defaults live in.
    static std::string FilePath();
};

}  // namespace platform
