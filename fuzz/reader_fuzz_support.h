#pragma once
// The fuzz targets of the model file readers: each input becomes a file of this process
// and is read through one reader into a fresh mesh.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "geometry/stl_model.h"
#include "model/readers/i_reader.h"

inline std::string FuzzFilePath(const char* extension) {
    return "/tmp/zq-fuzz-" + std::to_string(getpid()) + "." + extension;
}

inline void FuzzRead(IReader& reader, const char* extension, const std::uint8_t* data, size_t size) {
    const std::string path = FuzzFilePath(extension);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CSTLModel mesh;
    reader.Read(std::wstring(path.begin(), path.end()), &mesh);
    mesh.GetFacetCount();
    std::remove(path.c_str());
}
