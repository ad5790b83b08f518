// Any bytes given to the OBJ reader: it answers without crashing, hanging or reading outside its lists.
#include "model/readers/obj_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    OBJFileReader reader;
    FuzzRead(reader, "obj", data, size);
    return 0;
}
