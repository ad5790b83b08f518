// Any bytes given to the reader of the native compact mesh files (".zq3": vertex strips with
// back references): no crash, no reference outside the vertices read, no unbounded allocation.
#include "model/readers/native_mesh_readers.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    ZQ3FileReader reader;
    FuzzRead(reader, "zq3", data, size);
    return 0;
}
