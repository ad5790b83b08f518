#pragma once
// The maker's own filaments as the package ships them in "DB/vendor.fmd": built from the
// table in vendor_materials.cpp and written with the program's own material writer by the
// build step make_vendor_materials. The program copies the file into its data folder at
// start and takes each print set from it when slicing.

#include <string>
#include <vector>

#include "toolpath/print_material.h"

// The version line of the shipped file. Raise it with every change of the table: a data copy
// is only replaced by a package copy with a higher version.
const char* VendorMaterialFileVersion();

// Every material of the table with its print sets, in file order.
std::vector<CPrintMaterial> BuildVendorMaterials();
// The one material of the table with that name, as BuildVendorMaterials makes it, without
// making the others; false (out untouched) when the table has none.
bool BuildVendorMaterial(const char* name, CPrintMaterial& out);

// The print-set printer codes the table covers (-1 included) and whether the printer has a
// second nozzle, so that the support material has print sets for it.
struct VendorPrinter {
    int code;
    const char* name;
    bool secondNozzle;
};
const std::vector<VendorPrinter>& VendorPrinters();

// The file's text: the version line, then one lower-case hex line per material.
std::string VendorMaterialFileText();
// Writes the file (its folder created); false when it cannot be written completely.
bool WriteVendorMaterialFile(const std::string& path);
