// The material chosen on the pages, with and without a spool weight, over either link to an
// emulated printer: what the printer keeps in its data blocks (the spool's amounts in block
// 12, the material id in block 15, the one-entry material table in block 18, the list in
// blocks 20 on), and the material list read back from the printer alone.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "printer_page_fixture.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// An older printer on USB or on the network, or a network-generation one on the network.
enum class Via { kUsb, kLan, kLanNetworkGeneration };

using Bytes = std::vector<uint8_t>;
using Blocks = std::map<int, Bytes>;

const char* Name(Via via) {
    return via == Via::kUsb ? "Usb" : via == Via::kLan ? "Lan" : "LanNetworkGeneration";
}

void PrintTo(Via via, std::ostream* os) {
    *os << Name(via);
}

// One line of "user.fmd": the hex digits of a material's JSON text, written by hand.
std::string MaterialLine(int id, const char* name, int nozzle, int platform) {
    const std::string json = "{\"b1\":" + std::to_string(id) + ",\"b2\":\"" + name +
                             "\",\"b3\":\"ZQ\",\"b4\":" + std::to_string(nozzle) +
                             ",\"b5\":" + std::to_string(platform) +
                             ",\"b8\":1.25,\"b9\":[1,2,3],\"b10\":0.5,\"group\":[]}";
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : json) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

template <class T>
T At(const Bytes& b, size_t offset) {
    T value{};
    if (offset + sizeof value <= b.size()) std::memcpy(&value, b.data() + offset, sizeof value);
    return value;
}

// The material table's one entry for the current material: count 1, then index 0, the
// temperatures halved, five bytes of the name; zeros to 60 bytes.
Bytes OneEntryTable(int nozzle, int platform, const char* name) {
    Bytes b(60, 0);
    b[0] = 1;
    b[5] = static_cast<uint8_t>(nozzle / 2);
    b[6] = static_cast<uint8_t>(platform / 2);
    std::memcpy(b.data() + 7, name, std::min<size_t>(std::strlen(name), 5));
    return b;
}

struct Listed {
    std::string select, remain;
};

class MaterialOverEitherLink : public PrinterPageTest, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        if (HasFatalFailure()) return;
        const fs::path db = WStringToString(GetDBFolderPath());
        fs::create_directories(db);
        std::ofstream(db / "user.fmd", std::ios::binary)
            << MaterialLine(70001, "PLA-Pro", 211, 55) << "\n"
            << MaterialLine(70002, "PETG", 236, 81) << "\n";
        int count = 0;
        ASSERT_EQ(m_config->LoadFilaMaterialDefs(count), 0);
        ASSERT_EQ(count, 2);
        // The spool on the printer: 1 kg, 400 g of it left (block 12: tag, loaded, used, total).
        const auto spool = [](peers::PrinterState& s) {
            Bytes block(32, 0);
            const double amounts[4] = {123460.0, 0.5, 0.1, 1.0};
            std::memcpy(block.data(), amounts, sizeof amounts);
            s.dataBlocks[12] = block;
        };
        if (GetParam() == Via::kUsb) {
            m_usbPrinter = AddUsb("1234567", false);
            m_usbPrinter->WithState(spool);
            ASSERT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Done());
        } else {
            m_lan = &AddLanPrinter(2, 700, 700);
            if (GetParam() == Via::kLanNetworkGeneration) {
                auto decoder = std::make_shared<peers::ClassicDecoder>();
                m_words = peers::WordDecoder::InstallOn(*decoder);
                m_lan->UseClassicDecoder(decoder);
                m_lan->WithState([](peers::PrinterState& s) { LoadInformation(s, 700, 10001, 10000); });
            }
            m_lan->WithState(spool);
            StartAll();
            m_model->m_nNetIndex = 0;
            ASSERT_GT(PrinterWIFI::instance()->SearchPrinters(1), 0);
            // The link the page's connect makes for a printer it lists.
            ASSERT_EQ(m_model->ConnectTheOnlinePrinter(1, L"700", L""), 0) << TakeLog();
        }
        DropJobs();
        DrainPageSemaphores();
        ASSERT_EQ(GetPrinterConnectState(), 1);
        ASSERT_EQ(m_config->m_nPrinterFlag.load() != 0, GetParam() == Via::kLanNetworkGeneration);
    }

    void WithPrinter(const std::function<void(peers::PrinterState&)>& change) {
        if (m_usbPrinter)
            m_usbPrinter->WithState(change);
        else
            m_lan->WithState(change);
    }
    Blocks PrinterBlocks() {
        Blocks blocks;
        WithPrinter([&](peers::PrinterState& s) { blocks = s.dataBlocks; });
        return blocks;
    }

    // The page's material list, read after the program forgot what it wrote: what the printer
    // kept is all it has.
    std::map<std::string, Listed> ReadBack() {
        PrinterInfo forgotten = m_config->PrinterInfoCopy();
        forgotten.m_nMaterialId = 0;
        forgotten.m_dCartridge1A = forgotten.m_dCartridge1B = forgotten.m_dCartridge1Total = 0;
        m_config->SetPrinterInfo(forgotten);
        const std::string answer = Answer("async_material_get_type");
        std::map<std::string, Listed> listed;
        const std::string head = "success:";
        EXPECT_EQ(answer.rfind(head, 0), 0u) << answer;
        cJSON* root = cJSON_Parse(answer.c_str() + std::min(answer.size(), head.size()));
        const cJSON* items = cJSON_GetObjectItem(root, "result");
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, items) {
            auto text = [&](const char* key) {
                const cJSON* v = cJSON_GetObjectItem(item, key);
                return cJSON_IsString(v) ? std::string(v->valuestring) : std::string("<none>");
            };
            listed[text("Type")] = {text("Select"), text("RemainMaterial")};
        }
        cJSON_Delete(root);
        return listed;
    }

    // What the printer keeps once the material was chosen with `loaded` kilograms on the spool.
    void ExpectKept(const Blocks& blocks, int32_t id, int nozzle, int platform, const char* name,
                    double loaded) {
        ASSERT_EQ(blocks.count(12), 1u);
        const Bytes& spool = blocks.at(12);
        EXPECT_EQ(At<double>(spool, 0), 123460.0);
        EXPECT_DOUBLE_EQ(At<double>(spool, 8), loaded);
        EXPECT_EQ(At<double>(spool, 16), 0.0);
        ASSERT_EQ(blocks.count(15), 1u);
        const Bytes& second = blocks.at(15);
        ASSERT_EQ(second.size(), 28u);
        EXPECT_EQ(At<float>(second, 0), 123457.0f);
        EXPECT_EQ(At<int32_t>(second, 16), id);
        ASSERT_EQ(blocks.count(18), 1u);
        EXPECT_EQ(blocks.at(18), OneEntryTable(nozzle, platform, name));
        ASSERT_EQ(blocks.count(20), 1u);
        ASSERT_EQ(blocks.count(21), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks.at(20).data())), "PLA-Pro");
        EXPECT_EQ(At<int32_t>(blocks.at(21), 24), 70002);
        ASSERT_EQ(blocks.count(22), 1u);
        EXPECT_EQ(blocks.at(22), Bytes(60, 0));
    }

    std::shared_ptr<peers::EmulatedUsbPrinter> m_usbPrinter;
    peers::PrinterEmulator* m_lan = nullptr;
};

TEST_P(MaterialOverEitherLink, ChosenWithAWeightAndReadBack) {
    EXPECT_EQ(Answer("async_material_save_type_weight", Params({{"Type", "70002"}, {"Weight", "300"}})),
              Done());
    ExpectKept(PrinterBlocks(), 70002, 236, 81, "PETG", static_cast<double>(0.3f));
    const auto listed = ReadBack();
    ASSERT_EQ(listed.count("70002"), 1u);
    EXPECT_EQ(listed.at("70002").select, "1");
    EXPECT_EQ(listed.at("70002").remain, "300");
    ASSERT_EQ(listed.count("70001"), 1u);
    EXPECT_EQ(listed.at("70001").select, "0");
}

// Without a weight the spool keeps what it has left.
TEST_P(MaterialOverEitherLink, ChosenWithoutAWeightKeepsTheSpoolAndReadsBack) {
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "70001"}})), Done());
    ExpectKept(PrinterBlocks(), 70001, 211, 55, "PLA-Pro", static_cast<double>(0.4f));
    const auto listed = ReadBack();
    ASSERT_EQ(listed.count("70001"), 1u);
    EXPECT_EQ(listed.at("70001").select, "1");
    EXPECT_EQ(listed.at("70001").remain, "400");
    EXPECT_EQ(listed.at("70002").select, "0");
    // And once more for the other material, from what was read back.
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "70002"}})), Done());
    ExpectKept(PrinterBlocks(), 70002, 236, 81, "PETG", static_cast<double>(0.4f));
    const auto again = ReadBack();
    EXPECT_EQ(again.at("70002").select, "1");
    EXPECT_EQ(again.at("70002").remain, "400");
}

INSTANTIATE_TEST_SUITE_P(Links, MaterialOverEitherLink,
                         ::testing::Values(Via::kUsb, Via::kLan, Via::kLanNetworkGeneration),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace zq::test
