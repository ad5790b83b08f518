#include "thrift_peer/thrift_peer_server.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TSSLServerSocket.h>
#include <thrift/transport/TSSLSocket.h>
#include <thrift/transport/TServerSocket.h>

#include <chrono>
#include <stdexcept>

#include "TolvaneService.h"

namespace zq::test {
namespace {

using namespace apache::thrift;

// Each method passes its own name and its arguments, in the order of the interface, to Answer, so
// recorded arguments are compared by position. The name is also the key that SetReply,
// FailWithException and Stall go by, so it must match what the tests pass there. One instance
// serves all connections, possibly at the same time; it keeps nothing but the pointer, and
// ThriftPeerServer::Answer does the locking.
class RecordingHandler : public zqpeer::TolvaneServiceIf {
public:
    explicit RecordingHandler(ThriftPeerServer* server) : m_server(server) {}

    void changePassword(std::string& _return, const std::string& tranId, const std::string& oriPassword,
                        const std::string& newPassword) override {
        _return = Answer("changePassword", {tranId, oriPassword, newPassword});
    }
    void changeUserPoints(std::string& _return, const std::string& uore, const std::string& points,
                          const std::string& descriptions, const std::string& time,
                          const std::string& actionId) override {
        _return = Answer("changeUserPoints", {uore, points, descriptions, time, actionId});
    }
    void checkEmail(std::string& _return, const std::string& email) override {
        _return = Answer("checkEmail", {email});
    }
    void checkLogin(std::string& _return, const std::string& transactionID) override {
        _return = Answer("checkLogin", {transactionID});
    }
    void checkUsername(std::string& _return, const std::string& username) override {
        _return = Answer("checkUsername", {username});
    }
    void getActivateMail(std::string& _return, const std::string& username,
                         const std::string& password) override {
        _return = Answer("getActivateMail", {username, password});
    }
    void getClientTranId(std::string& _return, const std::string& username,
                         const std::string& password) override {
        _return = Answer("getClientTranId", {username, password});
    }
    void getLocation(std::string& _return, const std::string& pid, const std::string& type) override {
        _return = Answer("getLocation", {pid, type});
    }
    void getUserIdByUorE(std::string& _return, const std::string& uore) override {
        _return = Answer("getUserIdByUorE", {uore});
    }
    void getUserInfo(std::string& _return, const std::string& id, const std::string& tranId) override {
        _return = Answer("getUserInfo", {id, tranId});
    }
    void getUserPoints(std::string& _return, const std::string& userId) override {
        _return = Answer("getUserPoints", {userId});
    }
    void getUserPointsDetail(std::string& _return, const std::string& uore, const std::string& startDt,
                             const std::string& endDt, const std::string& ascSort,
                             const std::string& pageSize, const std::string& pageNo) override {
        _return = Answer("getUserPointsDetail", {uore, startDt, endDt, ascSort, pageSize, pageNo});
    }
    void isRegister(std::string& _return, const std::string& email) override {
        _return = Answer("isRegister", {email});
    }
    void login(std::string& _return, const std::string& username, const std::string& password,
               const std::string& klsFlag) override {
        _return = Answer("login", {username, password, klsFlag});
    }
    // There is no reply to fill, so the text is dropped; the call is still recorded and can still
    // stall or fail.
    void logout(const std::string& tranId) override { Answer("logout", {tranId}); }
    void registerEx(std::string& _return, const std::string& username, const std::string& email,
                    const std::string& password, const std::string& cfmPassword, const std::string& ts,
                    const std::string& md5, const std::string& ws) override {
        _return = Answer("registerEx", {username, email, password, cfmPassword, ts, md5, ws});
    }
    void resetPassword(std::string& _return, const std::string& username) override {
        _return = Answer("resetPassword", {username});
    }
    void ifTraceUserData(std::string& _return, const std::string& tranId, const int16_t flag) override {
        _return = Answer("ifTraceUserData", {tranId, std::to_string(flag)});
    }
    void updateDeviceInfo(std::string& _return, const std::string& userId, const std::string& sn,
                          const std::string& dt) override {
        _return = Answer("updateDeviceInfo", {userId, sn, dt});
    }
    void bindDevice(std::string& _return, const std::string& tranId, const std::string& sn,
                    const std::string& type) override {
        _return = Answer("bindDevice", {tranId, sn, type});
    }
    void getClientInfo(std::string& _return, const std::string& tranId, const std::string& sn) override {
        _return = Answer("getClientInfo", {tranId, sn});
    }
    void getBaseplateInfo(std::string& _return, const std::string& id) override {
        _return = Answer("getBaseplateInfo", {id});
    }
    void getBaseplateInfoTest(std::string& _return, const std::string& id) override {
        _return = Answer("getBaseplateInfoTest", {id});
    }
    void getDeviceInfo(std::string& _return, const std::string& tranId, const std::string& sn) override {
        _return = Answer("getDeviceInfo", {tranId, sn});
    }
    void getDeviceParameters(std::string& _return, const std::string& id,
                             const std::string& online) override {
        _return = Answer("getDeviceParameters", {id, online});
    }
    void getDeviceParametersV2(std::string& _return, const std::string& type, const std::string& layer,
                               const std::string& mat, const std::string& nozzle,
                               const std::string& qlty) override {
        _return = Answer("getDeviceParametersV2", {type, layer, mat, nozzle, qlty});
    }
    void getDeviceParametersV2Test(std::string& _return, const std::string& type, const std::string& layer,
                                   const std::string& mat, const std::string& nozzle,
                                   const std::string& qlty) override {
        _return = Answer("getDeviceParametersV2Test", {type, layer, mat, nozzle, qlty});
    }
    void getFilamentInfo(std::string& _return, const std::string& tranId, const std::string& sn,
                         const std::string& vcode) override {
        _return = Answer("getFilamentInfo", {tranId, sn, vcode});
    }
    void getLayerInfo(std::string& _return, const std::string& id) override {
        _return = Answer("getLayerInfo", {id});
    }
    void getLayerInfoTest(std::string& _return, const std::string& id) override {
        _return = Answer("getLayerInfoTest", {id});
    }
    void getMyDeviceInfo(std::string& _return, const std::string& tranId, const std::string& sn) override {
        _return = Answer("getMyDeviceInfo", {tranId, sn});
    }
    void getMyDeviceList(std::string& _return, const std::string& tranId) override {
        _return = Answer("getMyDeviceList", {tranId});
    }
    void getOnlineDeviceList(std::string& _return, const std::string& tranId,
                             const std::string& devices) override {
        _return = Answer("getOnlineDeviceList", {tranId, devices});
    }
    void getPrinterInfo(std::string& _return, const std::string& tranId, const std::string& sn) override {
        _return = Answer("getPrinterInfo", {tranId, sn});
    }
    void getServiceInfoList(std::string& _return, const std::string& tranId, const std::string& sn,
                            const std::string& pageNo, const std::string& pageSize) override {
        _return = Answer("getServiceInfoList", {tranId, sn, pageNo, pageSize});
    }
    void getSpecialPrinterInfo(std::string& _return, const std::string& sn) override {
        _return = Answer("getSpecialPrinterInfo", {sn});
    }
    void unbindDevice(std::string& _return, const std::string& tranId, const std::string& sn) override {
        _return = Answer("unbindDevice", {tranId, sn});
    }
    void uploadInstruction(std::string& _return, const std::string& sn, const std::string& code) override {
        _return = Answer("uploadInstruction", {sn, code});
    }
    void uploadServiceInfo(std::string& _return, const std::string& serviceInfo) override {
        _return = Answer("uploadServiceInfo", {serviceInfo});
    }
    void getMoFileURL(std::string& _return, const std::string& jsonStr) override {
        _return = Answer("getMoFileURL", {jsonStr});
    }
    void getClientIP(std::string& _return) override { _return = Answer("getClientIP", {}); }

private:
    std::string Answer(const char* method, std::vector<std::string> args) {
        return m_server->Answer(method, std::move(args));
    }
    ThriftPeerServer* m_server;
};

// Thrift calls preServe on the serving thread after the socket has begun to listen and before the
// first connection is accepted, so from this point a client can connect.
class ReadySignal : public server::TServerEventHandler {
public:
    explicit ReadySignal(std::function<void()> ready) : m_ready(std::move(ready)) {}
    void preServe() override { m_ready(); }

private:
    std::function<void()> m_ready;
};

}  // namespace

ThriftPeerServer::ThriftPeerServer() {
    Start(false, {});
}

ThriftPeerServer::ThriftPeerServer(const TlsFiles& tls) {
    Start(true, tls);
}

// The server is built and its event handler set before the thread starts, since a preServe that
// ran without the handler would go unnoticed and the wait at the end would time out. files is read
// only for TLS.
void ThriftPeerServer::Start(bool tls, const TlsFiles& files) {
    std::shared_ptr<transport::TServerSocket> socket;
    if (tls) {
        // By default Thrift initializes OpenSSL with its first socket factory and cleans it up
        // with the last one, which could disturb other users of OpenSSL in the process. The switch
        // has to be set before the factory is made, because the factory's constructor reads it.
        transport::TSSLSocketFactory::setManualOpenSSLInitialization(true);
        auto factory = std::make_shared<transport::TSSLSocketFactory>();
        factory->server(true);
        factory->loadCertificate(files.certFile.c_str());
        factory->loadPrivateKey(files.keyFile.c_str());
        socket = std::make_shared<transport::TSSLServerSocket>("127.0.0.1", 0, factory);
    } else {
        // Port 0, here as with TLS, lets the system choose a free port, so several peers can run
        // side by side.
        socket = std::make_shared<transport::TServerSocket>("127.0.0.1", 0);
    }
    auto processor =
        std::make_shared<zqpeer::TolvaneServiceProcessor>(std::make_shared<RecordingHandler>(this));
    // TThreadedServer gives each connection its own thread, so a stalled call holds up its own
    // connection and not the others. The plain transport factory adds no framing, so clients have
    // to speak the unframed binary protocol.
    m_server = std::make_shared<server::TThreadedServer>(
        processor, socket, std::make_shared<transport::TTransportFactory>(),
        std::make_shared<protocol::TBinaryProtocolFactory>());
    m_server->setServerEventHandler(std::make_shared<ReadySignal>([this] {
        std::lock_guard lock(m_mutex);
        m_ready = true;
        m_changed.notify_all();
    }));
    m_thread = std::thread([this] { m_server->serve(); });
    std::unique_lock lock(m_mutex);
    // If the server was ready before this wait began, the predicate is already true and the wait
    // returns at once, so an early notification is not lost.
    if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_ready; }))
        throw std::runtime_error("thrift peer did not start");
    // The socket learns its real port only by listening, so reading it before the ready signal
    // could give 0. After this m_port no longer changes, which is why port() takes no lock.
    m_port = socket->getPort();
}

ThriftPeerServer::~ThriftPeerServer() {
    // Wakes the calls still waiting in Answer first, so that none of them holds up the shutdown.
    // stop() then makes serve() return; without it join() would wait for ever.
    Release();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

// Replaces an earlier reply for the method. It also reaches a call that is stalled at the moment,
// because Answer looks up the reply after its wait.
void ThriftPeerServer::SetReply(const std::string& method, const std::string& reply) {
    std::lock_guard lock(m_mutex);
    m_replies[method] = reply;
}

// Stays in force for the life of the server and outranks a reply set for the same method.
void ThriftPeerServer::FailWithException(const std::string& method) {
    std::lock_guard lock(m_mutex);
    m_failing.insert(method);
}

// m_released is one flag for all methods, and the names stay in m_stalled after Release(). So
// Stall("login"), Release(), Stall("logout") makes later calls of login wait again too.
void ThriftPeerServer::Stall(const std::string& method) {
    std::lock_guard lock(m_mutex);
    m_stalled.insert(method);
    m_released = false;
}

void ThriftPeerServer::Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

// A copy taken under the lock, in order of arrival, so the caller can go through it while more
// calls come in.
std::vector<PeerCall> ThriftPeerServer::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Counts all calls since the start, not since the last wait: after two recorded calls, the next
// one is awaited with count 3. Stalled and failing calls count too, since Answer records a call
// before it does either. False means that the time ran out first.
bool ThriftPeerServer::WaitForCalls(size_t count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_calls.size() >= count; });
}

std::string ThriftPeerServer::Answer(const std::string& method, std::vector<std::string> args) {
    std::unique_lock lock(m_mutex);
    m_calls.push_back({method, std::move(args)});
    // Waiters share one condition variable but wait for different things, so notify_one could wake
    // a stalled call instead of the test in WaitForCalls.
    m_changed.notify_all();
    if (m_stalled.count(method)) m_changed.wait(lock, [this] { return m_released; });
    // The exception unwinds into the generated processor, which sends an exception message instead
    // of a result; the lock is given up on the way.
    if (m_failing.count(method))
        throw TApplicationException(TApplicationException::INTERNAL_ERROR, "refused");
    const auto found = m_replies.find(method);
    return found != m_replies.end() ? found->second : "{\"result\":0,\"method\":\"" + method + "\"}";
}

}  // namespace zq::test
