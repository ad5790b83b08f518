#pragma once
// Shared set-up of the store tests: the transfer tests' environment (temporary data root,
// test signing values, captured log), a loopback HTTPS store server trusted through the
// test CA under the host name "store.test", and the client's store API base pointed at it.
// The store's lists are emptied before and after each test.

#include <memory>
#include <string>

#include "http_server/store_test_server.h"
#include "http_server/test_certificates.h"
#include "net/net_test_env.h"

namespace zq::test {

inline constexpr const char* kStoreHost = "store.test";

class StoreTest : public NetTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs in as `userID` (configured ids and the logged-in flag) or logs out for "".
    void SetAccount(const std::string& userID, const std::string& tranID = "tran-1");
    // "https://store.test:<port>" + path.
    std::string FileUrl(const std::string& path) const;

    std::unique_ptr<StoreTestServer> m_store;

    static inline TempDataRoot* s_certFolder = nullptr;
    static inline TestCertificates* s_certs = nullptr;
};

// Empties the store's lists (the controller outlives every test).
void ResetStoreState();

}  // namespace zq::test
