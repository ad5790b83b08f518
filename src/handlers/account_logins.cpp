#include "handlers/account_logins.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "common/page_flags.h"
#include "common/worker_threads.h"
#include "handlers/page_worker.h"
#include "handlers/preference_handlers.h"
#include "printjob/print_config.h"

namespace {

WorkerThreadHandle g_loginLane;
// Held by the login that runs: even a login started while the lane is being joined (its
// predecessor then no longer in the handle) waits for the one before.
std::mutex g_loginMutex;
std::atomic<bool> g_stopping{false};

void Queue(std::function<void()> login) {
    StartQueuedWorker(g_loginLane, [login = std::move(login)] {
        std::lock_guard lock(g_loginMutex);
        if (!g_stopping.load()) login();
    });
}

}  // namespace

void StartAutomaticLogin() {
    Queue(AutoLoginThread);
}

void StartDeepLinkLogin() {
    Queue([] { CPrintConfig::instance()->LoginAndGoToModelPage(); });
}

void AcceptDeepLink(const std::wstring& url) {
    CPrintConfig::instance()->SetURLSchemeString(url);
    if (MainPageLoaded.load() != 0) StartDeepLinkLogin();
}

void JoinAccountLogins() {
    g_loginLane.Join();
}

void StopAccountLogins() {
    g_stopping.store(true);
    g_loginLane.Join();
    // Nothing starts a login after the shutdown; tests start the next ones themselves.
    g_stopping.store(false);
}
