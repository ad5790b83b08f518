/*
 * Keeps one process-wide LanLinkSettings behind a mutex; readers get a copy, which later changes
 * do not reach.
 */
#include "printer/link/lan_settings.h"

#include <mutex>

namespace {
std::mutex g_mutex;
LanLinkSettings g_settings;
}  // namespace

LanLinkSettings GetLanLinkSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

void SetLanLinkSettings(const LanLinkSettings& settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = settings;
}
