// Any bytes given to the PLY reader: it answers without crashing, hanging or reading outside its lists.
#include "model/readers/ply_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    PLYFileReader reader;
    FuzzRead(reader, "ply", data, size);
    return 0;
}
