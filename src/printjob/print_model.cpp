/*
 * Sets up CPrintModel and its replaceable wait times, defines the shared link state, and supplies
 * the internet check and the UTF-16 conversion used with printer records.
 */
#include "printjob/print_model.h"

#include "common/mac_globe.h"

std::atomic<int> LinkOrigin{0};
std::atomic<uint8_t> StatusPollActive{0};

namespace {

std::mutex g_timingsMutex;
PrintModelTimings g_timings;

std::mutex g_probeMutex;
std::function<bool()> g_internetProbe;

}  // namespace

CPrintModel::CPrintModel() {
    // The job block points into this object, so it must not be used after the object is gone.
    m_job.pProgress = &m_progress;
    m_job.pSliceParam = &m_sliceParam;
}

CPrintModel::~CPrintModel() = default;

void CPrintModel::SetTimings(const PrintModelTimings& timings) {
    std::lock_guard lock(g_timingsMutex);
    g_timings = timings;
}

PrintModelTimings CPrintModel::Timings() {
    std::lock_guard lock(g_timingsMutex);
    return g_timings;
}

void SetInternetProbe(std::function<bool()> probe) {
    std::lock_guard lock(g_probeMutex);
    g_internetProbe = std::move(probe);
}

bool InternetReachable() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(g_probeMutex);
        // Copied under the lock and called outside it, so a slow probe does not block
        // SetInternetProbe.
        probe = g_internetProbe;
    }
    return probe ? probe() : MACGlobe::sharedMACGlobeManager().connectedToInternet();
}

std::wstring Utf16BufferToWString(const uint16_t* units, size_t maxUnits) {
    std::wstring out;
    for (size_t i = 0; i < maxUnits && units[i] != 0; ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < maxUnits && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
            // without its partner is copied unchanged.
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}
