/*
 * Scans the font folder into a map and keeps it in one shared table. Refilling, setting and
 * getting all go through the same mutex, and readers receive a copy they can use without it.
 */
#include "view/font_table.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/text_conversions.h"
#include "platform/bundle.h"

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

FontTableMap& Table() {
    static FontTableMap table;
    return table;
}

bool HasTtfExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    StringToLower(extension);
    return extension == ".ttf";
}

}  // namespace

int RefillFontTable() {
    namespace fs = std::filesystem;
    // Filled without the lock, so readers keep seeing the old table until the swap.
    FontTableMap fresh;
    std::string folder = platform::ResourceFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/NFonts";
    std::error_code error;
    // A folder that cannot be opened ends the loop through the error code, leaving an empty table
    // and a result of 0.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || !HasTtfExtension(it->path())) continue;
        const std::string stem = it->path().stem().string();
        fresh[StringToWString(stem)] = StringToWString(folder + "/" + it->path().filename().string());
    }
    std::lock_guard<std::mutex> lock(TableLock());
    Table().swap(fresh);
    return static_cast<int>(Table().size());
}

void SetFontTable(const FontTableMap& table) {
    std::lock_guard<std::mutex> lock(TableLock());
    Table() = table;
}

FontTableMap GetFontTable() {
    std::lock_guard<std::mutex> lock(TableLock());
    return Table();
}
