#pragma once
// What the maintenance page's handlers keep between requests (plain values written on the
// main thread; the nozzle move thread reads them once per pass or once at its start).

#include <atomic>
#include <cstdint>
#include <string>

// Set when a material was saved on the maintenance page, cleared when the page is entered or
// left: leaving after a save records the material exchange.
extern std::atomic<uint8_t> MaterialExchangedFlag;
// The "direction" of the latest nozzle move start ("up" moves up, anything else down).
std::string NozzleMoveDirection();
void SetNozzleMoveDirection(const std::string& direction);
// 0 while a nozzle move may go on; set by the stop request.
extern std::atomic<uint8_t> NozzleMoveStopFlag;
