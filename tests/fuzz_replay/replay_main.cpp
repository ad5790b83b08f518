// Runs a fuzz target's entry point once on each file named on the command line, or on each
// file of each folder named: the seeds and the reproducers of past findings, so that every
// build (with whatever sanitizer it has) keeps them fixed without libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/data_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::printf("replayed %s (%zu bytes)\n", file.c_str(), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The readers log and write their input below the data folder: the test's own folder,
    // a fresh one of this process without it, and never the file system's root.
    std::filesystem::path scratch;
    if (const char* root = std::getenv("ZQSTUDIO_DATA_ROOT"); root == nullptr || *root == '\0') {
        std::string folder = (std::filesystem::temp_directory_path() / "zqreplay-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) return 2;
        scratch = folder;
        setenv("ZQSTUDIO_DATA_ROOT", folder.c_str(), 1);
    }
    if (DataFolderIsFileSystemRoot(ChosenDataFolder())) {
        std::fputs("replay: the data folder is the root of the file system; not replaying\n", stderr);
        return 2;
    }
    InitSystemTempPath();
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, ec))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) count += Replay(f);
        } else if (std::filesystem::is_regular_file(path, ec)) {
            count += Replay(path);
        }
    }
    std::printf("%d inputs replayed\n", count);
    if (!scratch.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return 0;
}
