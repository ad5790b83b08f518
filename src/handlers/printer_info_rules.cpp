#include "handlers/printer_info_rules.h"

#include <array>

std::string PrinterModelPageKey(int modelIndex) {
    static const std::array<const char*, 12> keys = {"zq",    "zq2",    "zq3",   "petit", "petit2", nullptr,
                                                     "crate", "crate+", "lumra", "ZQ430", "r7",     "zq420"};
    if (modelIndex < 0 || modelIndex >= static_cast<int>(keys.size()) || keys[modelIndex] == nullptr)
        return "error";
    return keys[modelIndex];
}

bool PreheatAvailable(int modelIndex) {
    switch (modelIndex) {
        case 4:
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

int CountedNozzles(int declared, double firstTemp, double secondTemp, int statusCode) {
    if (declared != 2) return declared;
    const bool working = statusCode == 2 || statusCode == 3;
    // A second nozzle that is cold while nothing prints is taken for absent.
    if (firstTemp > 2.0 || !working) return secondTemp < 10.0 ? 1 : 2;
    return secondTemp < 0.05 ? 1 : 2;
}
