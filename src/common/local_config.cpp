#include "common/local_config.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/file_helpers.h"
#include "common/log.h"
#include "common/text_conversions.h"

ConfiguredFolder ConfiguredDataRoot;
int LayerStartX = 0;
int LayerStartY = 0;
int LayerStartZ = 0;
int LayerStartMode = -1;
int NoRaftSpeedScale = 0;
int TaskUploadBlockLevel = 2;

namespace {

bool IsComment(const std::wstring& line) {
    if (line.size() < 2) return false;
    return line.compare(0, 2, L"//") == 0 || line.compare(0, 2, L"\\\\") == 0 || line[0] == L'#';
}

// As the standard string-to-int conversion: leading white space, a sign, the digits, the
// rest ignored. No digits, or a number beyond 32 bits, gives nothing.
std::optional<int> ToInt(const std::wstring& value) {
    wchar_t* end = nullptr;
    errno = 0;
    const long number = std::wcstol(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

void SetTempPath(std::wstring path) {
    if (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    if (!path.empty() && IsFileExist(path)) {
        ConfiguredDataRoot.path = path;
        ConfiguredDataRoot.present = true;
        WriteLog(std::wstring(L"LocalConfig --> Load Temp Path Success On Config: "), path);
    } else {
        WriteLog(std::wstring(L"LocalConfig --> Load Temp Path Failed On Config: "), path);
    }
}

}  // namespace

void LocalConfig() {
    const std::wstring path = GetResourcePath() + L"/config";
    if (!IsFileExist(path)) return;
    std::vector<std::wstring> lines;
    if (ReadFileToString(path, lines) != 0) return;
    struct NumericKey {
        const wchar_t* key;
        int* value;
    };
    const NumericKey numeric[] = {
        {L"layer_start_x", &LayerStartX},           {L"layer_start_y", &LayerStartY},
        {L"layer_start_z", &LayerStartZ},           {L"layer_start_mode", &LayerStartMode},
        {L"noraft_speed_scale", &NoRaftSpeedScale}, {L"USB_speed", &TaskUploadBlockLevel},
    };
    for (const std::wstring& line : lines) {
        if (IsComment(line)) continue;
        std::vector<std::wstring> tokens;
        if (SplitStringW(line, L"=", tokens) < 2) continue;
        std::wstring key = tokens[0], value = tokens[1];
        TrimSpacesW(key);
        TrimSpacesW(value);
        if (key == L"path_temp") {
            SetTempPath(value);
            continue;
        }
        for (const NumericKey& entry : numeric)
            if (key == entry.key)
                if (const std::optional<int> number = ToInt(value)) *entry.value = *number;
    }
}

void ResetLocalConfig() {
    ConfiguredDataRoot = ConfiguredFolder{};
    LayerStartX = LayerStartY = LayerStartZ = 0;
    LayerStartMode = -1;
    NoRaftSpeedScale = 0;
    TaskUploadBlockLevel = 2;
}
