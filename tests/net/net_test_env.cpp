#include "net_test_env.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "common/config_credential_store.h"
#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/package_keys.h"
#include "net/transfer_semaphores.h"
#include "net/transfer_settings.h"

namespace zq::test {

void NetTest::SetUp() {
    m_root = std::make_unique<TempDataRoot>();
    m_keysFile = m_root->path() / "keys.json";
    WriteKeys();
    ResetConfigTree();
    m_credentials = std::make_shared<InMemoryCredentialStore>();
    SetCredentialStore(m_credentials);
    WriteConfigValue("Global", "Proxy_Enable", "0", true);
    ClearTransferTestTrust();
    DetailedTransferLog = false;
    SignedRequestTestMode = false;
    TransferTrace = false;
    SetTransferTraceSink(nullptr);
    while (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 0)) {
    }
    while (TakeTransferSemaphore(TransferSemaphore::ModelListCancelSemaphore, 0)) {
    }
    while (TakeTransferSemaphore(TransferSemaphore::ModelInfoCancelSemaphore, 0)) {
    }
    CErrorCode::instance()->Clear();
    ::testing::internal::CaptureStderr();
    m_capturing = true;
}

void NetTest::TearDown() {
    if (m_capturing) ::testing::internal::GetCapturedStderr();
    m_capturing = false;
    SetPackageKeysFile("");
    SetCredentialStore(nullptr);
    ClearTransferTestTrust();
    DetailedTransferLog = false;
    SignedRequestTestMode = false;
    TransferTrace = false;
    SetTransferTraceSink(nullptr);
    ResetConfigTree();
    CErrorCode::instance()->Clear();
    m_root.reset();
}

void NetTest::WriteKeys(const std::string& cloudHost) {
    WriteFileText(m_keysFile, std::string("{\"StoreAppKey\":\"") + kTestAppKey +
                                  "\",\"StoreSigningSecret\":\"" + kTestSecret +
                                  "\",\"CloudServiceHost\":\"" + cloudHost +
                                  "\",\"ValueCipherKey\":\"TestCipherKey-16\"}");
    SetPackageKeysFile(m_keysFile.string());
}

std::wstring NetTest::ErrorChain(unsigned count) const {
    return CErrorCode::instance()->GetErrorChain(count);
}

std::string NetTest::TakeLog() {
    std::string text = m_capturing ? ::testing::internal::GetCapturedStderr() : std::string();
    ::testing::internal::CaptureStderr();
    m_capturing = true;
    return text;
}

std::string UpperMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace zq::test
