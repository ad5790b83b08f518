/*
 * Three readers that differ only in the CSTLModel member function they pass to ReadWith, which
 * converts the path, runs that function on the mesh and turns its int result into a bool.
 */
#include "model/readers/native_mesh_readers.h"

#include <cstdlib>

#include "geometry/stl_model.h"

namespace {

// Full read (count-only off) through one of the mesh's readers.
bool ReadWith(int (CSTLModel::*reader)(const char*, int), const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    char* utf8 = ReaderPathToUtf8(path);
    if (utf8 == nullptr) return false;
    const int result = (mesh->*reader)(utf8, 0);
    // The path copy belongs to this function and must live until the mesh's reader returns.
    std::free(utf8);
    return result != 0;
}

}  // namespace

bool STLFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    return ReadWith(&CSTLModel::ReadSTL, path, mesh);
}

bool ZQ3FileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    return ReadWith(&CSTLModel::ReadCSM, path, mesh);
}

bool OLTPFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    return ReadWith(&CSTLModel::ReadOLTP, path, mesh);
}
