#pragma once
// Shared by the fuzz targets of the decoders: the log kept off, and for the program's own
// files each input written as the file the program reads,
// in the scratch data root the fuzz runs give the process (ZQSTUDIO_DATA_ROOT).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

inline bool WriteFuzzFile(const std::string& path, const std::uint8_t* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

#include "common/error_code.h"
#include "common/log.h"

// Millions of inputs would fill the log file and the error stack: both stay off.
inline const bool kFuzzLogOff = (LogEnabled = false, true);

inline void ForgetFuzzErrors() {
    CErrorCode::instance()->Clear();
}
