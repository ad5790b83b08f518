#pragma once
// Process-wide flags that page requests set and other threads (the 3D view, the application
// delegate, the printer status poll) read without a lock.

#include <atomic>
#include <cstdint>

// 1 while the page holds the keyboard and mouse focus: the 3D view then ignores keys,
// double clicks and mouse moves.
extern std::atomic<std::uint8_t> PageFocusFlag;
// The 3D view's name for it.
inline std::atomic<std::uint8_t>& PageInputFocus = PageFocusFlag;
// 1 once the main page has loaded; model files handed over by the system are opened at once
// from then on instead of being queued. Never cleared.
extern std::atomic<std::uint8_t> PageLoadedFlag;
// The application delegate's name for it.
inline std::atomic<std::uint8_t>& MainPageLoaded = PageLoadedFlag;
// 1 while the page shows the printer list; the status poll does not link a USB printer by
// itself then.
extern std::atomic<std::uint8_t> PrinterListPageShown;
