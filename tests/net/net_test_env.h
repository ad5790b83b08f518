#pragma once
// Shared set-up of the transfer tests: a temporary data root, the test's own signing
// values and cloud host, an in-memory credential store, the proxy off, a clean error stack,
// and the log captured so that tests can look for lines (and for secrets that must not be
// there).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/file_text.h"
#include "support/temp_data_root.h"

class CredentialStore;

namespace zq::test {

inline constexpr const char* kTestAppKey = "tk8Qz1Lp";
inline constexpr const char* kTestSecret = "0123456789abcdefFEDCBA9876543210";

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the package keys file with the test values and `cloudHost`.
    void WriteKeys(const std::string& cloudHost = "127.0.0.1");
    // The error codes pushed since SetUp, newest first, as "(2705.2705)".
    std::wstring ErrorChain(unsigned count) const;

    // Log captured from standard error since the last call.
    std::string TakeLog();

    std::unique_ptr<TempDataRoot> m_root;
    std::shared_ptr<CredentialStore> m_credentials;
    std::filesystem::path m_keysFile;
    bool m_capturing = false;
};

// MD5 as 32 upper-case hex digits, computed here with OpenSSL on its own.
std::string UpperMd5(const std::string& text);
std::string Base64(const std::string& text);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

}  // namespace zq::test
