#include "params/pending_common.h"

#include <cstdlib>
#include <filesystem>

#include "common/error_code.h"
#include "common/text_conversions.h"

std::wstring GetDBFolderPath() {
    const char* root = std::getenv("ZQSTUDIO_DATA_ROOT");
    return StringToWString(root != nullptr ? root : "") + L"/Vornhelm/DB";
}

int CreateDir(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path p(WStringToString(path));
    if (std::filesystem::exists(p, ec)) return 0;
    std::filesystem::create_directories(p, ec);
    if (ec) return ReportError(-3506, path, L"CreateDir");
    return 0;
}
