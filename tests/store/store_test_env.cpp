#include "store/store_test_env.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/data_folders.h"
#include "common/package_keys.h"
#include "common/text_conversions.h"
#include "net/transfer_settings.h"
#include "printjob/print_config.h"
#include "store/store_ctrl.h"

namespace zq::test {

void ResetStoreState() {
    StoreCtrl* store = StoreCtrl::instance();
    // Every store thread of an earlier test is joined (its transfer cancelled) before its
    // records go; the next test may start threads again.
    store->StopWorkers();
    store->ResumeWorkers();
    LockSpinFlag(&store->thumbTasksLock);
    store->failedThumbs.clear();
    UnlockSpinFlag(&store->thumbTasksLock);
    // Workers of an earlier test must be done before their records go.
    for (int i = 0; i < 2000; ++i) {
        bool busy = store->monitorRunning.load();
        store->LockDownloadQueue();
        for (const DownloadTaskInfo* task : store->downloadTasks)
            busy = busy || task->workerActive.load() != 0;
        store->UnlockDownloadQueue();
        if (!busy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    store->LockDownloadQueue();
    for (DownloadTaskInfo* task : store->downloadTasks) delete task;
    store->downloadTasks.clear();
    store->UnlockDownloadQueue();
    store->localModels.clear();
    store->listEntries.clear();
    store->totalPages = 0;
    store->modelDetailJson.clear();
    store->downloadMonitorWaitMs = 1500;
    // One data root serves every test of the process: the model folders and the temporary
    // folder start empty.
    std::error_code ec;
    std::filesystem::remove_all(WStringToString(GetConfigFilePath(false) + L"/Data/Model"), ec);
    std::filesystem::remove_all(WStringToString(GetTempFolderPath()), ec);
}

void StoreTest::SetUpTestSuite() {
    s_certFolder = new TempDataRoot();
    s_certs = new TestCertificates(s_certFolder->path() / "certs", kStoreHost);
}

void StoreTest::TearDownTestSuite() {
    delete s_certs;
    delete s_certFolder;
    s_certs = nullptr;
    s_certFolder = nullptr;
}

void StoreTest::SetUp() {
    NetTest::SetUp();
    ResetStoreState();
    m_store = std::make_unique<StoreTestServer>(
        HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile}, kTestAppKey,
        kTestSecret);
    WriteFileText(m_keysFile, std::string("{\"StoreAppKey\":\"") + kTestAppKey +
                                  "\",\"StoreSigningSecret\":\"" + kTestSecret + "\",\"StoreApiBase\":\"" +
                                  m_store->ApiBase(kStoreHost) +
                                  "\",\"ValueCipherKey\":\"TestCipherKey-16\"}");
    SetPackageKeysFile(m_keysFile.string());
    SetTransferTestTrust({s_certs->caFile().string(),
                          {std::string(kStoreHost) + ":" + std::to_string(m_store->port()) + ":127.0.0.1"}});
    SetAccount("");
}

void StoreTest::TearDown() {
    // Running transfers end at their next progress call once the server lets go.
    m_store->http().Release();
    ResetStoreState();
    m_store.reset();
    CPrintConfig::instance()->m_bLoggedIn = false;
    NetTest::TearDown();
}

void StoreTest::SetAccount(const std::string& userID, const std::string& tranID) {
    CPrintConfig* config = CPrintConfig::instance();
    config->SaveUserIDToConfig(userID);
    config->SaveTranIDToConfig(userID.empty() ? std::string() : tranID);
    config->m_bLoggedIn = !userID.empty();
}

std::string StoreTest::FileUrl(const std::string& path) const {
    return m_store->BaseUrl(kStoreHost) + path;
}

}  // namespace zq::test
