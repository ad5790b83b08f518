// Build step: writes the page folder of the package from the page sources. Every file is
// enciphered as the page resource protocol deciphers it, except the files the pages load
// as plain files, which are copied. Usage: encipher_pages <keys.json> <source> <output>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_helpers.h"
#include "common/package_keys.h"
#include "shell/page_cipher.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <keys.json> <source folder> <output folder>\n", argv[0]);
        return 2;
    }
    SetPackageKeysFile(argv[1]);
    std::string key;
    if (!GetPackageKey(kPageCipherKeyName, key) || key.empty()) {
        std::fprintf(stderr, "encipher_pages: no \"%s\" in %s\n", kPageCipherKeyName, argv[1]);
        return 1;
    }
    const fs::path source = argv[2];
    const fs::path output = argv[3];
    std::error_code error;
    fs::remove_all(output, error);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path relative = fs::relative(entry.path(), source);
        const fs::path target = output / relative;
        if (entry.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        if (!entry.is_regular_file()) continue;
        std::string bytes;
        if (!ReadWholeFile(entry.path().string(), bytes)) {
            std::fprintf(stderr, "encipher_pages: cannot read %s\n", entry.path().c_str());
            return 1;
        }
        if (!IsPlainPageFile(relative.string())) {
            const auto stored = EncipherPageBytes(bytes, key);
            if (!stored) {
                std::fprintf(stderr, "encipher_pages: cannot encipher %s\n", entry.path().c_str());
                return 1;
            }
            bytes = *stored;
        }
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "encipher_pages: cannot write %s\n", target.c_str());
            return 1;
        }
    }
    return 0;
}
