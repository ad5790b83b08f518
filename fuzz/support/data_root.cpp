// Linked into every fuzz target. libFuzzer calls LLVMFuzzerInitialize once, after every static
// initialiser and before the first input, so the data root is taken there as the program takes
// it at start-up: from ZQSTUDIO_DATA_ROOT, which scripts/fuzz points at a scratch folder. Left
// empty, the files that the targets read and write would go to "/Vornhelm" at the file
// system's root.

#include "common/data_folders.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    InitSystemTempPath();
    return 0;
}
