// The start-up worker's update of the vendor material definitions against the loopback
// HTTPS peer: the offered version is compared, the package downloaded, its digest checked
// and its "vendor.fmd" installed.

#include <gtest/gtest.h>

#include <filesystem>

#include "cloud_test_env.h"
#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "print_config_fixture.h"
#include "shell/startup_worker.h"
#include "support/file_text.h"
#include "support/zip_writer.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewDefinitions = "1.0.11\n7b7d\n";

class VendorMaterials : public CloudTest, public PrintConfigEnvironment {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Install();
        WriteKeys(std::string(kCloudHost) + ":" + std::to_string(Https().port()));
        m_db = fs::path(WStringToString(GetDBFolderPath()));
        m_temp = fs::path(WStringToString(GetTempFolderPath()));
        fs::create_directories(m_db);
        WriteFileText(m_db / "vendor.fmd", "1.0.10\n");
        int count = 0;
        ASSERT_EQ(m_config->LoadFilaMaterialDefs(count), 0);
        ASSERT_EQ(m_config->VendorMaterialVersion(), "1.0.10");
    }
    void TearDown() override {
        Remove();
        CloudTest::TearDown();
    }
    // Serves a package with `entries` and offers it as `version` with `digest` (its own
    // when empty).
    void Offer(const std::string& version, const std::vector<ZipEntry>& entries, std::string digest = "") {
        const fs::path built = m_root->path() / "built.zip";
        WriteZipArchive(built, entries);
        const std::string bytes = ReadFileText(built);
        Https().ServeFile("/pkg/vendormat.zip", bytes);
        if (digest.empty()) digest = UpperMd5(bytes);
        const std::string url = Https().BaseUrl(kCloudHost) + "/pkg/vendormat.zip";
        Https().SetReply("/update/", {200, R"({"Status":"success","Version":")" + version + R"(","MD5":")" +
                                               digest + R"(","URL":")" + url + R"("})"});
    }
    std::string Installed() { return ReadFileText(m_db / "vendor.fmd"); }

    fs::path m_db, m_temp;
};

TEST_F(VendorMaterials, NewerPackageIsInstalledWhateverTheDigestsLetterCase) {
    Offer("1.0.11", {{"vendor.fmd", kNewDefinitions}});
    // The same package offered with its digest in lower case.
    const std::string bytes = ReadFileText(m_root->path() / "built.zip");
    std::string lower = UpperMd5(bytes);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Offer("1.0.11", {{"vendor.fmd", kNewDefinitions}}, lower);
    TakeLog();
    EXPECT_EQ(GetVendorMatVersion(), 0);
    EXPECT_NE(TakeLog().find("GetVendorMatVersion Update Success"), std::string::npos);
    EXPECT_EQ(Installed(), kNewDefinitions);
    EXPECT_FALSE(fs::exists(m_temp / "vendormat.zip"));
    EXPECT_FALSE(fs::exists(m_temp / "vendor.fmd"));
    // The list in memory stays until it is asked for again.
    EXPECT_EQ(m_config->VendorMaterialVersion(), "1.0.10");
}

struct RefusedCase {
    const char* name;
    const char* version;
    bool withMember;
    bool wrongDigest;
    const char* log;
};

class RefusedUpdate : public VendorMaterials, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedUpdate, LeavesTheInstalledFile) {
    const RefusedCase& c = GetParam();
    std::vector<ZipEntry> entries = {{c.withMember ? "vendor.fmd" : "other.txt", kNewDefinitions}};
    Offer(c.version, entries, c.wrongDigest ? std::string(32, '0') : std::string());
    TakeLog();
    EXPECT_EQ(GetVendorMatVersion(), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(Installed(), "1.0.10\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedUpdate,
    ::testing::Values(
        // 2 is less than 10: the parts compare as numbers.
        RefusedCase{"NotNewer", "1.0.2", true, false,
                    "GetVendorMatVersion Error: ServerVer <= CurrentVer SerVer:1.0.2 CurVer:1.0.10"},
        RefusedCase{"OtherPartCount", "1.1", true, false, "GetVendorMatVersion Error:CompareVersion Error"},
        RefusedCase{"WrongDigest", "1.0.11", true, true, "GetVendorMatVersion MD5 Check Error"},
        RefusedCase{"NoMember", "1.0.11", false, false, "GetVendorMatVersion Unzip Error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VendorMaterials, RefusedQueryIsLoggedWithTheReply) {
    Https().SetReply("/update/", {200, R"({"Status":"fail"})"});
    TakeLog();
    EXPECT_EQ(GetVendorMatVersion(), 0);
    EXPECT_NE(TakeLog().find(R"(Get VendorMat Error: {"Status":"fail"})"), std::string::npos);
    EXPECT_EQ(Installed(), "1.0.10\n");
}

}  // namespace
}  // namespace zq::test
