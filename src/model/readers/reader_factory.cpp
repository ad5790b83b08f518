/*
 * Maps a file name to a reader in two separate steps: GetModelFileType looks the extension up in a
 * table, and CreateModelFileReader switches on the resulting number. A new format needs an entry
 * in both, since a type missing from the switch gives a null reader even though its extension is
 * recognised.
 */
#include "model/readers/reader_factory.h"

#include "common/text_conversions.h"
#include "model/readers/native_mesh_readers.h"
#include "model/readers/obj_file_reader.h"
#include "model/readers/off_file_reader.h"
#include "model/readers/ply_file_reader.h"
#include "model/readers/tds_file_reader.h"
#include "model/readers/tmf_file_reader.h"

namespace {

struct ExtensionType {
    const wchar_t* extension;
    ModelFileType type;
};

constexpr ExtensionType kTable[] = {
    {L"stl", kModelFileSTL}, {L"zq3", kModelFileZQ3},   {L"obj", kModelFileOBJ}, {L"off", kModelFileOFF},
    {L"ply", kModelFilePLY}, {L"oltp", kModelFileOLTP}, {L"3mf", kModelFile3MF}, {L"3ds", kModelFile3DS},
};

}  // namespace

ModelFileType GetModelFileType(const std::wstring& path) {
    std::wstring base, extension;
    SplitFileName(path, base, extension);
    // The C locale's mapping: ASCII letters only.
    for (wchar_t& c : extension) {
        // Folding lets the table hold lower-case spellings only: Part.STL gives stl and so
        // kModelFileSTL.
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    for (const ExtensionType& entry : kTable) {
        // Compares the characters, not the pointer, and the whole extension has to match, so stlx
        // is unknown.
        if (extension == entry.extension) return entry.type;
    }
    return kModelFileUnknown;
}

std::unique_ptr<IReader> CreateModelFileReader(ModelFileType type) {
    switch (type) {
        case kModelFileSTL:
            return std::make_unique<STLFileReader>();
        case kModelFileZQ3:
            return std::make_unique<ZQ3FileReader>();
        case kModelFileOBJ:
            return std::make_unique<OBJFileReader>();
        case kModelFileOFF:
            return std::make_unique<OFFFileReader>();
        case kModelFilePLY:
            return std::make_unique<PLYFileReader>();
        case kModelFileOLTP:
            return std::make_unique<OLTPFileReader>();
        case kModelFile3MF:
            return std::make_unique<TMFFileReader>();
        case kModelFile3DS:
            return std::make_unique<TDSFileReader>();
        // ModelFileType is a plain int, so any number can arrive here; the caller has to test the
        // pointer.
        default:
            return nullptr;
    }
}
