#pragma once
// The usage-statistics service: counts and events recorded during the run. Sending the
// records to the account service joins it with the cloud client; until then the records
// stay in memory for the run.

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct BackServiceEvent {
    std::string key;
    std::map<std::string, std::string> values;
};

class BackService {
public:
    static BackService& instance();

    // Printer status codes that count as error states.
    static bool IsErrorStatus(int status);
    void AddEvent(const std::string& key, const std::map<std::string, std::string>& values);
    std::vector<BackServiceEvent> EventsCopy();
    void ClearEvents();

private:
    BackService() = default;
    std::mutex m_mutex;
    std::vector<BackServiceEvent> m_events;
};
