#include "cloud/vh_socket_util.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <thrift/transport/TSSLSocket.h>
#include <thrift/transport/TSocket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "cloud/tolvane_protocol.h"
#include "cloud/tolvane_service_client.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/process_semaphores.h"
#include "common/service_settings.h"
#include "common/worker_threads.h"
#include "net/network_ctrl.h"
#include "net/transfer_settings.h"
#include "platform/console_log.h"

using apache::thrift::transport::TSocket;
using apache::thrift::transport::TSSLSocket;
using apache::thrift::transport::TSSLSocketFactory;

namespace {

std::atomic<unsigned> g_waitStepMs{0};
std::atomic<bool> g_stepEndsWithCall{false};
std::atomic<int> g_backgroundCalls{0};
std::mutex g_probeMutex;
std::function<bool()> g_probe;

unsigned WaitStepMs() {
    const unsigned ms = g_waitStepMs.load();
    return ms ? ms : VHSocketUtil::kWaitStepMs;
}

// One wait step on the application-exit semaphore; a signal or the time-out both count.
// Tests may also let the step end once `over` holds, so that a long step costs a reply
// nothing and a loaded machine never turns a reply into a time-out.
template <class Over>
void WaitStep(Over over) {
    if (!g_stepEndsWithCall.load()) {
        WaitSemaphore(ProcessSemaphores[AppExitSemaphore], WaitStepMs());
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitStepMs());
    do {
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 2) == 0 || over()) return;
    } while (std::chrono::steady_clock::now() < end);
}

int PortSetting(const char* name, int fallback) {
    std::string text;
    if (!GetServiceSetting(name, text)) return fallback;
    const int port = std::atoi(text.c_str());
    return port > 0 && port < 65536 ? port : fallback;
}

std::string CloudHost() {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    return host;
}

// The shared state of one call: written by the background task, read by the waiting
// caller, alive while either holds it. The socket is listed here only while the task uses
// it, so the caller shuts down a socket that is still open and never one being closed.
struct CallCell {
    std::mutex mutex;
    bool connected = false;
    bool failed = false;
    bool done = false;
    bool abandoned = false;
    TolvaneText result;
    TolvaneError error;
    std::shared_ptr<TSocket> socket;

    template <class F>
    auto Locked(F f) {
        std::lock_guard lock(mutex);
        return f();
    }

    // The waiter gives up: a blocked read or write of the task returns at once.
    void Abandon() {
        std::lock_guard lock(mutex);
        abandoned = true;
        if (!done && socket) ::shutdown(socket->getSocketFD(), SHUT_RDWR);
    }
};

// TLS to the service: the peer's chain and host name are always verified, against the
// system's roots or, in tests, the test trust's CA file.
class CloudTlsFactory : public TSSLSocketFactory {
public:
    CloudTlsFactory() {
        authenticate(true);
        const TransferTestTrust trust = GetTransferTestTrust();
        if (!trust.caFile.empty())
            loadTrustedCertificates(trust.caFile.c_str());
        else
            SSL_CTX_set_default_verify_paths(ctx_->get());
    }
};

void BlockSigpipe() {
    // A write to a connection that the waiter shut down must fail, not end the program.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The login resolves the host itself first: up to 10 tries 0.2 s apart, each failure logged.
bool ResolveForLogin(const std::string& host) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            freeaddrinfo(found);
            return true;
        }
        WriteLogA("failed to resolve hostname " + host);
    }
    return false;
}

// The background task: open, call, then close the socket itself.
void RunCall(std::shared_ptr<CallCell> cell, std::shared_ptr<TSSLSocketFactory> factory,
             std::shared_ptr<TSocket> socket, TolvaneMethod method, std::vector<TolvaneValue> arguments) {
    BlockSigpipe();
    TolvaneError error;
    const bool tls = factory != nullptr;
    bool resolved = true;
    try {
        resolved = !tls || ResolveForLogin(socket->getHost());
        if (!resolved)
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::NOT_OPEN, "host name not resolved");
        socket->open();
    } catch (...) {
        CaptureTolvaneError(&error);
        if (tls && resolved) {
            WriteLogA("failed to resolve hostname " + socket->getHost());
            WriteLogA("failed to resolve host " + std::to_string(socket->getPort()));
        }
        cell->Locked([&] {
            cell->failed = true;
            cell->error = error;
        });
        socket.reset();
        return;
    }
    const bool abandoned = cell->Locked([&] {
        if (!cell->abandoned) {
            cell->socket = socket;
            cell->connected = true;
        }
        return cell->abandoned;
    });
    if (!abandoned) {
        TolvaneServiceClient client(std::make_shared<TolvaneBinaryProtocol>(socket));
        TolvaneText result = client.call(method, arguments, &error);
        cell->Locked([&] {
            cell->result = std::move(result);
            cell->error = error;
            cell->done = true;
            cell->socket.reset();
        });
    }
    socket->close();
    socket.reset();
    factory.reset();
}

}  // namespace

VHSocketUtil* VHSocketUtil::shareInstance() {
    static VHSocketUtil* const instance = new VHSocketUtil();
    return instance;
}

void VHSocketUtil::SetWaitStepForTesting(unsigned milliseconds) {
    g_waitStepMs = milliseconds;
}

void VHSocketUtil::SetStepEndsWithCallForTesting(bool ends) {
    g_stepEndsWithCall = ends;
}

int VHSocketUtil::BackgroundCallsForTesting() {
    return g_backgroundCalls.load();
}

void VHSocketUtil::SetReachabilityProbe(std::function<bool()> probe) {
    std::lock_guard lock(g_probeMutex);
    g_probe = std::move(probe);
}

bool VHSocketUtil::isInternetISOK() {
    {
        std::lock_guard lock(g_probeMutex);
        if (g_probe) return g_probe();
    }
    // Reachable when an interface other than loopback is up with an address.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = false;
    for (const ifaddrs* entry = list; entry && !reachable; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        reachable = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
                    !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return reachable;
}

CJsonPtr VHSocketUtil::dictionaryWithJsonString(const TolvaneText& text) {
    if (!text) return nullptr;
    const char* end = nullptr;
    CJsonPtr json(cJSON_ParseWithOpts(text->c_str(), &end, 0));
    if (!json) {
        const size_t offset = end ? static_cast<size_t>(end - text->c_str()) : 0;
        WriteLogA("json解析失败：", "invalid JSON at offset " + std::to_string(offset));
    }
    return json;
}

TolvaneText VHSocketUtil::Call(TolvaneMethod method, const std::vector<TolvaneValue>& arguments,
                               TolvaneError* error) {
    if (!isInternetISOK() || !ServiceConfigured(ServiceKind::kCloud)) return std::nullopt;

    const bool isLogin = method == TolvaneMethod::login;
    std::shared_ptr<TSSLSocketFactory> factory;
    std::shared_ptr<TSocket> socket;
    const std::string host = CloudHost();
    try {
        if (isLogin) {
            static const bool manualInit = [] {
                // OpenSSL initialises itself; the factories must not tear it down under curl.
                TSSLSocketFactory::setManualOpenSSLInitialization(true);
                return true;
            }();
            (void)manualInit;
            factory = std::make_shared<CloudTlsFactory>();
            socket =
                factory->createSocket(host, PortSetting(kCloudRpcTlsPortSetting, kDefaultCloudRpcTlsPort));
        } else {
            socket = std::make_shared<TSocket>(host, PortSetting(kCloudRpcPortSetting, kDefaultCloudRpcPort));
        }
    } catch (...) {
        CaptureTolvaneError(error);
        return std::nullopt;
    }

    auto cell = std::make_shared<CallCell>();
    ++g_backgroundCalls;
    // The count drops only once the call has let go of its factory and socket: the last
    // factory's release locks libthrift's static mutex, which must not be gone yet when a
    // waiter for the count lets the program end.
    StartProgramThread([cell, factory, socket, method, arguments]() mutable {
        RunCall(std::move(cell), std::move(factory), std::move(socket), method, std::move(arguments));
        --g_backgroundCalls;
    });
    socket.reset();
    factory.reset();

    if (isLogin) {
        // The connection first, then the reply; an open that failed ends the wait at once.
        for (int step = 0;; ++step) {
            const auto [connected, failed] =
                cell->Locked([&] { return std::pair(cell->connected, cell->failed); });
            if (connected) break;
            if (failed || step == kLoginConnectSteps) {
                cell->Abandon();
                if (error) *error = cell->Locked([&] { return cell->error; });
                return std::nullopt;
            }
            WaitStep([&] { return cell->Locked([&] { return cell->connected || cell->failed; }); });
        }
    }
    const int steps =
        method == TolvaneMethod::getDeviceParametersV2 || method == TolvaneMethod::getDeviceParametersV2Test
            ? kDeviceParametersV2Steps
            : kReplySteps;
    for (int step = 0; step < steps; ++step) {
        const auto over = [&] { return cell->Locked([&] { return cell->done || cell->failed; }); };
        if (over()) break;
        WaitStep(over);
    }
    cell->Abandon();
    auto [done, result, callError] =
        cell->Locked([&] { return std::tuple(cell->done, cell->result, cell->error); });
    if (!done) result.reset();
    if (!done || !result) {
        if (error) *error = callError;
    }

    if (method == TolvaneMethod::unbindDevice)
        platform::ConsoleLog(
            "unbindDevice result : " +
            (result ? "(" + std::to_string(result->size()) + " bytes)" : std::string("(null)")));
    if (method == TolvaneMethod::getBaseplateInfo) WriteLog(L"getBaseplateInfo end");
    if (method == TolvaneMethod::getLayerInfo) WriteLog(L"getLayerInfo end");
    return result;
}

TolvaneText VHSocketUtil::login(const TolvaneText& username, const TolvaneText& password,
                                const TolvaneText& keepLogin, TolvaneError* error) {
    return Call(TolvaneMethod::login, {username, password, keepLogin}, error);
}

bool VHSocketUtil::logout(const TolvaneText& tranId, TolvaneError* error) {
    return Call(TolvaneMethod::logout, {tranId}, error).has_value();
}

TolvaneText VHSocketUtil::changePassword(const TolvaneText& tranId, const TolvaneText& oriPassword,
                                         const TolvaneText& newPassword, TolvaneError* error) {
    return Call(TolvaneMethod::changePassword, {tranId, oriPassword, newPassword}, error);
}

TolvaneText VHSocketUtil::changeUserPoints(const TolvaneText& uore, const TolvaneText& points,
                                           const TolvaneText& descriptions, const TolvaneText& time,
                                           const TolvaneText& actionId, TolvaneError* error) {
    return Call(TolvaneMethod::changeUserPoints, {uore, points, descriptions, time, actionId}, error);
}

TolvaneText VHSocketUtil::checkEmail(const TolvaneText& email, TolvaneError* error) {
    return Call(TolvaneMethod::checkEmail, {email}, error);
}

TolvaneText VHSocketUtil::checkLogin(const TolvaneText& transactionID, TolvaneError* error) {
    return Call(TolvaneMethod::checkLogin, {transactionID}, error);
}

TolvaneText VHSocketUtil::checkUsername(const TolvaneText& username, TolvaneError* error) {
    return Call(TolvaneMethod::checkUsername, {username}, error);
}

TolvaneText VHSocketUtil::getActivateMail(const TolvaneText& username, const TolvaneText& password,
                                          TolvaneError* error) {
    return Call(TolvaneMethod::getActivateMail, {username, password}, error);
}

TolvaneText VHSocketUtil::getClientTranId(const TolvaneText& username, const TolvaneText& password,
                                          TolvaneError* error) {
    return Call(TolvaneMethod::getClientTranId, {username, password}, error);
}

TolvaneText VHSocketUtil::getLocation(const TolvaneText& pid, const TolvaneText& type, TolvaneError* error) {
    return Call(TolvaneMethod::getLocation, {pid, type}, error);
}

TolvaneText VHSocketUtil::getUserIdByUorE(const TolvaneText& uore, TolvaneError* error) {
    return Call(TolvaneMethod::getUserIdByUorE, {uore}, error);
}

TolvaneText VHSocketUtil::getUserInfo(const TolvaneText& id, const TolvaneText& tranId, TolvaneError* error) {
    return Call(TolvaneMethod::getUserInfo, {id, tranId}, error);
}

TolvaneText VHSocketUtil::getUserPoints(const TolvaneText& userId, TolvaneError* error) {
    return Call(TolvaneMethod::getUserPoints, {userId}, error);
}

TolvaneText VHSocketUtil::getUserPointsDetail(const TolvaneText& uore, const TolvaneText& startDt,
                                              const TolvaneText& endDt, const TolvaneText& ascSort,
                                              const TolvaneText& pageSize, const TolvaneText& pageNo,
                                              TolvaneError* error) {
    return Call(TolvaneMethod::getUserPointsDetail, {uore, startDt, endDt, ascSort, pageSize, pageNo}, error);
}

TolvaneText VHSocketUtil::isRegister(const TolvaneText& email, TolvaneError* error) {
    return Call(TolvaneMethod::isRegister, {email}, error);
}

TolvaneText VHSocketUtil::registerEx(const TolvaneText& username, const TolvaneText& email,
                                     const TolvaneText& password, const TolvaneText& cfmPassword,
                                     const TolvaneText& ts, const TolvaneText& md5, const TolvaneText& ws,
                                     TolvaneError* error) {
    return Call(TolvaneMethod::registerEx, {username, email, password, cfmPassword, ts, md5, ws}, error);
}

TolvaneText VHSocketUtil::resetPassword(const TolvaneText& username, TolvaneError* error) {
    return Call(TolvaneMethod::resetPassword, {username}, error);
}

TolvaneText VHSocketUtil::ifTraceUserData(const TolvaneText& tranId, int16_t flag, TolvaneError* error) {
    return Call(TolvaneMethod::ifTraceUserData, {tranId, flag}, error);
}

TolvaneText VHSocketUtil::updateDeviceInfo(const TolvaneText& userId, const TolvaneText& sn,
                                           const TolvaneText& dt, TolvaneError* error) {
    return Call(TolvaneMethod::updateDeviceInfo, {userId, sn, dt}, error);
}

TolvaneText VHSocketUtil::bindDevice(const TolvaneText& tranId, const TolvaneText& sn,
                                     const TolvaneText& type, TolvaneError* error) {
    return Call(TolvaneMethod::bindDevice, {tranId, sn, type}, error);
}

TolvaneText VHSocketUtil::getClientInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                        TolvaneError* error) {
    return Call(TolvaneMethod::getClientInfo, {tranId, sn}, error);
}

TolvaneText VHSocketUtil::getBaseplateInfo(const TolvaneText& id, TolvaneError* error) {
    return Call(TolvaneMethod::getBaseplateInfo, {id}, error);
}

TolvaneText VHSocketUtil::getBaseplateInfoTest(const TolvaneText& id, TolvaneError* error) {
    return Call(TolvaneMethod::getBaseplateInfoTest, {id}, error);
}

TolvaneText VHSocketUtil::getDeviceInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                        TolvaneError* error) {
    return Call(TolvaneMethod::getDeviceInfo, {tranId, sn}, error);
}

TolvaneText VHSocketUtil::getDeviceParameters(const TolvaneText& id, const TolvaneText& online,
                                              TolvaneError* error) {
    return Call(TolvaneMethod::getDeviceParameters, {id, online}, error);
}

TolvaneText VHSocketUtil::getDeviceParametersV2(const TolvaneText& type, const TolvaneText& layer,
                                                const TolvaneText& mat, const TolvaneText& nozzle,
                                                const TolvaneText& qlty, TolvaneError* error) {
    return Call(TolvaneMethod::getDeviceParametersV2, {type, layer, mat, nozzle, qlty}, error);
}

TolvaneText VHSocketUtil::getDeviceParametersV2Test(const TolvaneText& type, const TolvaneText& layer,
                                                    const TolvaneText& mat, const TolvaneText& nozzle,
                                                    const TolvaneText& qlty, TolvaneError* error) {
    return Call(TolvaneMethod::getDeviceParametersV2Test, {type, layer, mat, nozzle, qlty}, error);
}

TolvaneText VHSocketUtil::getFilamentInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                          const TolvaneText& vcode, TolvaneError* error) {
    return Call(TolvaneMethod::getFilamentInfo, {tranId, sn, vcode}, error);
}

TolvaneText VHSocketUtil::getLayerInfo(const TolvaneText& id, TolvaneError* error) {
    return Call(TolvaneMethod::getLayerInfo, {id}, error);
}

TolvaneText VHSocketUtil::getLayerInfoTest(const TolvaneText& id, TolvaneError* error) {
    return Call(TolvaneMethod::getLayerInfoTest, {id}, error);
}

TolvaneText VHSocketUtil::getMyDeviceInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                          TolvaneError* error) {
    return Call(TolvaneMethod::getMyDeviceInfo, {tranId, sn}, error);
}

TolvaneText VHSocketUtil::getMyDeviceList(const TolvaneText& tranId, TolvaneError* error) {
    return Call(TolvaneMethod::getMyDeviceList, {tranId}, error);
}

TolvaneText VHSocketUtil::getOnlineDeviceList(const TolvaneText& tranId, const TolvaneText& devices,
                                              TolvaneError* error) {
    return Call(TolvaneMethod::getOnlineDeviceList, {tranId, devices}, error);
}

TolvaneText VHSocketUtil::getPrinterInfo(const TolvaneText& tranId, const TolvaneText& sn,
                                         TolvaneError* error) {
    return Call(TolvaneMethod::getPrinterInfo, {tranId, sn}, error);
}

TolvaneText VHSocketUtil::getServiceInfoList(const TolvaneText& tranId, const TolvaneText& sn,
                                             const TolvaneText& pageNo, const TolvaneText& pageSize,
                                             TolvaneError* error) {
    return Call(TolvaneMethod::getServiceInfoList, {tranId, sn, pageNo, pageSize}, error);
}

TolvaneText VHSocketUtil::getSpecialPrinterInfo(const TolvaneText& sn, TolvaneError* error) {
    return Call(TolvaneMethod::getSpecialPrinterInfo, {sn}, error);
}

TolvaneText VHSocketUtil::unbindDevice(const TolvaneText& tranId, const TolvaneText& sn,
                                       TolvaneError* error) {
    return Call(TolvaneMethod::unbindDevice, {tranId, sn}, error);
}

TolvaneText VHSocketUtil::uploadInstruction(const TolvaneText& sn, const TolvaneText& code,
                                            TolvaneError* error) {
    return Call(TolvaneMethod::uploadInstruction, {sn, code}, error);
}

TolvaneText VHSocketUtil::uploadServiceInfo(const TolvaneText& serviceInfo, TolvaneError* error) {
    return Call(TolvaneMethod::uploadServiceInfo, {serviceInfo}, error);
}

TolvaneText VHSocketUtil::getMoFileURL(const TolvaneText& jsonStr, TolvaneError* error) {
    return Call(TolvaneMethod::getMoFileURL, {jsonStr}, error);
}
