#include "store/store_ctrl.h"

#include <filesystem>
#include <system_error>

#include "common/data_folders.h"
#include "common/text_conversions.h"

void StoreCtrl::DeleteTempFiles() {
    namespace fs = std::filesystem;
    const fs::path folder(WStringToString(GetTempFolderPath()));
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() >= 3 && name.compare(name.size() - 3, 3, "tmp") == 0)
            doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) fs::remove(path, ec);
}
