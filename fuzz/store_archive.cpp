// Any bytes as a model archive downloaded from the store, unpacked as the download does into
// a fresh folder and the first file renamed after the sub-model. No crash, no write outside
// the folder; each file is capped, so that a bomb ends the input instead of the disk.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/text_conversions.h"
#include "common/zip_archive.h"
#include "file_fuzz_support.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool capped = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64L << 20, 64L << 20};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }();
    (void)capped;
    const std::string archive = FuzzFilePath("zip");
    const std::string folder = FuzzFilePath("unpacked");
    if (!WriteFuzzFile(archive, data, size)) return 0;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    UnzipFile_AllFile(StringToWString(archive), StringToWString(folder), L"12_3");
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove(archive, ec);
    ForgetFuzzErrors();
    return 0;
}
