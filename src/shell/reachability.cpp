#include "shell/reachability.h"

#include "common/log.h"
#include "common/worker_threads.h"
#include "net/plain_fetch.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"

namespace {

constexpr long kProbeTimeoutSeconds = 60;

}  // namespace

Conn::Connection::Connection(std::string url) : m_url(std::move(url)) {}

Conn::Connection::~Connection() {
    m_cancelled = true;
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id()) {
            // Its last step: the shutdown joins it.
            auto handle = std::make_unique<WorkerThreadHandle>();
            handle->Adopt(std::move(m_worker), nullptr);
            ProgramWorkerThreads.Adopt(std::move(handle));
        } else {
            m_worker.join();
        }
    }
}

Conn::~Conn() {
    *m_alive = false;
    if (m_theConnection) m_theConnection->cancel();
}

void Conn::createConnection() {
    const std::string url = platform::BundleInfoValue(kReachabilityProbeSetting);
    m_receivedData = std::make_unique<std::string>();
    if (url.empty()) {
        // No connection can be made: no callback will come.
        m_receivedData.reset();
        return;
    }
    auto connection = std::make_shared<Connection>(url);
    m_theConnection = connection;
    // Every callback is handed to the main thread and checked there: the probe may be gone
    // or running a newer fetch by then.
    std::weak_ptr<Connection> weak = connection;
    auto deliver = [this, alive = m_alive, weak](std::function<void(Conn&)> call) {
        platform::MainQueue::Post([this, alive, weak, call = std::move(call)] {
            const auto current = weak.lock();
            if (*alive && current && current == m_theConnection) call(*this);
        });
    };
    Connection* running = connection.get();
    connection->m_worker = std::thread([running, deliver, url] {
        PlainFetchHandlers handlers;
        handlers.onResponse = [&] { deliver([](Conn& probe) { probe.connectionDidReceiveResponse(); }); };
        handlers.onData = [&](const std::string& data) {
            deliver([data](Conn& probe) { probe.connectionDidReceiveData(data); });
        };
        handlers.stopRequested = [running] { return running->m_cancelled.load(); };
        std::string error;
        if (FetchPlainPage(url, kProbeTimeoutSeconds, handlers, error)) {
            deliver([](Conn& probe) { probe.connectionDidFinishLoading(); });
        } else {
            deliver([error](Conn& probe) { probe.connectionDidFailWithError(error); });
        }
    });
}

void Conn::connectionDidReceiveResponse() {
    if (m_receivedData) m_receivedData->clear();
}

void Conn::connectionDidReceiveData(const std::string& data) {
    if (m_receivedData) m_receivedData->append(data);
}

void Conn::connectionDidFailWithError(const std::string& description) {
    m_theConnection.reset();
    m_receivedData.reset();
    WriteLogA("Connection failed! Error ", description);
}

void Conn::connectionDidFinishLoading() {
    m_theConnection.reset();
    m_receivedData.reset();
}
