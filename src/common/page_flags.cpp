/*
 * Defines the shared atomic page flags, all starting at 0.
 */
#include "common/page_flags.h"

std::atomic<std::uint8_t> PageFocusFlag{0};
std::atomic<std::uint8_t> PageLoadedFlag{0};
std::atomic<std::uint8_t> PrinterListPageShown{0};
