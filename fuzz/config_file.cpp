// Any bytes as the settings kept between runs ("printerconfig" in the data root) and as the
// package's local settings file "config": loaded, read, changed and saved again as the program
// does. Either file may be cut short or edited by hand: nothing may crash or read out of bounds.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/local_config.h"
#include "common/text_conversions.h"
#include "file_fuzz_support.h"
#include "platform/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string resources = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zq-fuzz-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder.string();
    }();
    if (WriteFuzzFile(WStringToString(GetConfigFilePath(true)), data, size) && ReadConfigFile() == 0) {
        std::string text;
        for (const char* section : {"Global", "global", "Printer0"}) {
            for (const char* key : {"language", "RecentFiles", "proxy", ""}) {
                ReadConfigValue(section, key, text);
                ReadConfigItem(section, key, text);
            }
        }
        WriteConfigValue("Global", "language", "en", false);
        DeleteConfigKey("Global", "proxy");
        WriteConfigFile();
    }
    ResetConfigTree();

    platform::SetResourceFolder(resources);
    if (WriteFuzzFile(resources + "/config", data, size)) LocalConfig();
    ResetLocalConfig();
    platform::SetResourceFolder("");
    ForgetFuzzErrors();
    return 0;
}
