// Any text given as the 3MF model part: the parse answers without crashing or reading
// outside a mesh's vertex list. (The zip layer has its own tests.)
#include <vector>

#include "geometry/stl_model.h"
#include "model/readers/tmf_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    CSTLModel mesh;
    TMFFileReader::ParseModelText(text, &mesh);
    return 0;
}
