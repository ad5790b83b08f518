// The cloud's build-plate and layer-thickness lists copied into the configuration after a
// printer change, against the loopback RPC peer.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>

#include "cloud_test_env.h"
#include "common/config_store.h"
#include "common/json_values.h"
#include "print_config_fixture.h"

namespace zq::test {
namespace {

class CloudCopies : public CloudTest, public PrintConfigEnvironment {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Install();
        WriteConfigValue("Global", "Proxy_Enable", "0", true);
        WriteConfigValue("Global", "Thrift", "1", true);
        PointKeys();
        PrinterInfo record = m_config->PrinterInfoCopy();
        record.m_nSystemType = 10105;
        m_config->SetPrinterInfo(record);
    }
    void TearDown() override {
        Remove();
        CloudTest::TearDown();
    }
    std::string Stored(const char* key) {
        std::string value;
        return ReadConfigValue("Global", key, value) == 0 ? value : "<none>";
    }
};

TEST_F(CloudCopies, BasePlatesAreStoredAsTheObjectsOfTheirTexts) {
    Rpc().SetReply("getBaseplateInfo",
                   R"({"result":"0","baseplateInfo":"[\"{\\\"id\\\":1}\",\"{\\\"id\\\":2}\",3]"})");
    m_config->GetBasePlate_Server2Config();
    JsonTreePtr stored(cJSON_Parse(Stored("10105_BasePlate").c_str()), &cJSON_Delete);
    ASSERT_TRUE(stored);
    ASSERT_EQ(cJSON_GetArraySize(stored.get()), 2);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(stored.get(), 1), "id")->valueint, 2);
}

TEST_F(CloudCopies, LayerInfoIsStoredUnformatted) {
    Rpc().SetReply("getLayerInfo", R"({"result":"0","layerInfo":"[\"{\\\"t\\\":0.2}\"]"})");
    m_config->LayerInfo_Update_Server2Config();
    EXPECT_EQ(Stored("10105_LayerInfo"), R"([{"t":0.2}])");
}

TEST_F(CloudCopies, RefusalRemovesTheStaleCopy) {
    WriteConfigValue("Global", "10105_BasePlate", "[{}]", true);
    Rpc().SetReply("getBaseplateInfo", R"({"result":"1"})");
    m_config->GetBasePlate_Server2Config();
    EXPECT_EQ(Stored("10105_BasePlate"), "<none>");
    WriteConfigValue("Global", "10105_LayerInfo", "[{}]", true);
    Rpc().SetReply("getLayerInfo", R"({"result":"0","layerInfo":"[]"})");
    m_config->LayerInfo_Update_Server2Config();
    EXPECT_EQ(Stored("10105_LayerInfo"), "<none>");
}

TEST_F(CloudCopies, UnreachableCloudLeavesTheCopy) {
    WriteConfigValue("Global", "10105_BasePlate", "[{}]", true);
    WriteCloudKeys(ClosedPort(), ClosedPort(), std::nullopt);
    m_config->GetBasePlate_Server2Config();
    EXPECT_EQ(Stored("10105_BasePlate"), "[{}]");
}

}  // namespace
}  // namespace zq::test
