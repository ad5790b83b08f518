#pragma once
// The rules behind the printer information answers of the page.

#include <string>

// The page's key of a printer model index ("zq", "zq2", ..., "zq420"); "error" for index 5,
// 12 to 14 and any unknown index.
std::string PrinterModelPageKey(int modelIndex);
// Whether the model can preheat its platform (indexes 4, 6, 7, 9, 10, 11).
bool PreheatAvailable(int modelIndex);
// The nozzle count the page shows: a declared two-nozzle printer counts one nozzle when its
// second nozzle reads cold.
int CountedNozzles(int declared, double firstTemp, double secondTemp, int statusCode);
