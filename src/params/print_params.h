#pragma once
// The print-parameter singleton: turns the user's print settings into slicer values and
// keeps the cloud print parameters in the local database. So far it holds the state that
// the database lookup writes; the slicer-parameter and cloud operations join it later.

#include <cstdint>
#include <string>
#include <vector>

#include "common/once_singleton.h"

class PrintParams : public OnceSingleton<PrintParams> {
public:
    ~PrintParams() override = default;

    // Decimal heights that become layer numbers; nothing in the program adds entries.
    std::vector<std::string> heightTexts;
    // 1 when the last printer lookup found its row only under the material "ABS".
    uint8_t bABSFallback = 0;

private:
    friend class OnceSingleton<PrintParams>;
    PrintParams() = default;
};
