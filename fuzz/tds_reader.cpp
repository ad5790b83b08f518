// Any bytes given to the 3DS reader: it answers without crashing, hanging or reading outside its lists.
#include "model/readers/tds_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TDSFileReader reader;
    FuzzRead(reader, "3ds", data, size);
    return 0;
}
