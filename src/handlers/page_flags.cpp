/*
 * Process-wide atomic flags, zero at start, shared between threads without locks.
 */
#include "handlers/page_flags.h"

std::atomic<std::uint8_t> PageInputFocus{0};
std::atomic<std::uint8_t> MainPageLoaded{0};
std::atomic<std::uint8_t> PrinterListPageShown{0};
