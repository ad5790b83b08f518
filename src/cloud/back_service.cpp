#include "cloud/back_service.h"

BackService& BackService::instance() {
    static BackService service;
    return service;
}

bool BackService::IsErrorStatus(int status) {
    switch (status) {
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
        case 16:
        case 17:
        case 18:
        case 29:
        case 30:
        case 32:
            return true;
        default:
            return status >= 20 && status <= 25;
    }
}

void BackService::AddEvent(const std::string& key, const std::map<std::string, std::string>& values) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({key, values});
}

std::vector<BackServiceEvent> BackService::EventsCopy() {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void BackService::ClearEvents() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}
