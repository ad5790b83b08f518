// Any bytes given to the OFF reader: it answers without crashing, hanging or reading outside its lists.
#include "model/readers/off_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    OFFFileReader reader;
    FuzzRead(reader, "off", data, size);
    return 0;
}
