#pragma once
// The user's material file of the window tests that slice: one PLA whose print sets (any
// printer, 0.2 mm layers, the common nozzles) give the slicer its parameters, for a package
// that ships no vendor material.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "peers/printer_emulator/emulated_printers.h"

namespace zq::test {

// Writes "user.fmd" with the given print sets (JSON objects, comma-separated) into the DB
// folder below the data root the test has set.
inline void WriteFixtureMaterialSets(const std::string& sets) {
    const std::string json = R"({"b1":1,"b2":"PLA","b3":"ZQ","b4":210,"b5":50,"b8":1.25,"b9":[1,2,3],)"
                             R"("b10":0.5,"group":[)" +
                             sets + "]}";
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : json) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    InitSystemTempPath();  // the program's folders below this test's data root
    const std::filesystem::path db = WStringToString(GetDBFolderPath());
    SystemTempPath.clear();
    std::filesystem::create_directories(db);
    std::ofstream(db / "user.fmd") << hex << "\n";
}

// The PLA with one set per common nozzle: any printer, 0.2 mm layers, normal quality.
inline void WriteFixtureMaterial() {
    std::string sets;
    for (const char* nozzle : {"0.2", "0.3", "0.4", "0.5", "0.6", "0.8"}) {
        if (!sets.empty()) sets += ",";
        sets += std::string(R"({"p1":-1,"p2":)") + nozzle + R"(,"p3":0.2,"p4":0})";
    }
    WriteFixtureMaterialSets(sets);
}

// The emulated printer keeps a full 1 kg spool of material 1, the PLA of the material file.
inline void LoadFixtureSpool(peers::PrinterState& s) {
    peers::LoadFullSpool(s, 1);
}

}  // namespace zq::test
