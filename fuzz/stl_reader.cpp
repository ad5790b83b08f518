// Any bytes given to the STL reader (text or binary, told apart as the program does) and to
// the reader of the native OLTP files (binary STL records behind a longer header): they answer
// without crashing, hanging or reading outside their lists.
#include "model/readers/native_mesh_readers.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    STLFileReader stl;
    FuzzRead(stl, "stl", data, size);
    OLTPFileReader oltp;
    FuzzRead(oltp, "oltp", data, size);
    return 0;
}
