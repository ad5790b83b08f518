// Any text given as the 3MF model part: the parse answers without crashing or reading
// outside a mesh's vertex list. An input that starts as a zip archive ("PK") is read as a
// whole package instead, through the extraction.
#include <cstring>
#include <vector>

#include "geometry/stl_model.h"
#include "model/readers/tmf_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size >= 2 && std::memcmp(data, "PK", 2) == 0) {
        TMFFileReader reader;
        FuzzRead(reader, "3mf", data, size);
        return 0;
    }
    std::vector<char> text(data, data + size);
    CSTLModel mesh;
    TMFFileReader::ParseModelText(text, &mesh);
    return 0;
}
