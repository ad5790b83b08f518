// Package step: writes the maker's material file ("DB/vendor.fmd") into the package's
// resource folder.
#include <cstdio>

#include "shell/tools/vendor_materials.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_vendor_materials <vendor.fmd>\n");
        return 2;
    }
    if (!WriteVendorMaterialFile(argv[1])) {
        std::fprintf(stderr, "make_vendor_materials: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
