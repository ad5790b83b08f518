/*
 * Scans the fixed pause list up to its first -1, so entries after that marker never match.
 */
#include "toolpath/print_settings.h"

int DirectPrintParam::GetPauseCount() const {
    int n = 0;
    while (n < kPauseListSize && m_nPauseLayers[n] != -1) ++n;
    return n;
}

bool DirectPrintParam::IsPauseLayer(int layer) const {
    const int n = GetPauseCount();
    for (int i = 0; i < n; ++i)
        if (m_nPauseLayers[i] == layer) return true;
    return false;
}
