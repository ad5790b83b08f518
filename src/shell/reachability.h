#pragma once
// A probe of the internet: fetches one outside web page (the Info.json setting
// "ReachabilityProbeURL", a plain-HTTP address) and keeps the body while it arrives; a
// failed fetch leaves one log line, a successful one ends silently. The fetch runs on a
// worker; its callbacks reach the probe on the main thread. Main thread.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

inline constexpr const char* kReachabilityProbeSetting = "ReachabilityProbeURL";

class Conn {
public:
    // One running fetch.
    class Connection {
    public:
        explicit Connection(std::string url);
        ~Connection();
        void cancel() { m_cancelled = true; }
        const std::string& url() const { return m_url; }

    private:
        friend class Conn;
        std::string m_url;
        std::atomic<bool> m_cancelled{false};
        std::thread m_worker;
    };

    Conn() = default;
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    void createConnection();

    void connectionDidReceiveResponse();
    void connectionDidReceiveData(const std::string& data);
    void connectionDidFailWithError(const std::string& description);
    void connectionDidFinishLoading();

    const std::shared_ptr<Connection>& theConnection() const { return m_theConnection; }
    void setTheConnection(std::shared_ptr<Connection> connection) { m_theConnection = std::move(connection); }
    // The body so far; none outside a fetch.
    const std::unique_ptr<std::string>& receivedData() const { return m_receivedData; }

private:
    std::unique_ptr<std::string> m_receivedData;
    std::shared_ptr<Connection> m_theConnection;
    // Outlives the probe in the callbacks still queued for the main thread.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
