// The printer lists of the page: two network printers and one USB printer of the emulator,
// and the custom list kept in the configuration across a restart.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/config_store.h"
#include "common/json_values.h"
#include "printer_link_fixture.h"

namespace zq::test {
namespace {

struct ListedPrinter {
    std::string psn, pname, ptype_num, plock, phavehost, pmode, pconnect, ponline;
    bool operator==(const ListedPrinter&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedPrinter& p) {
    return out << p.psn << "/" << p.pname << "/" << p.ptype_num << "/" << p.plock << p.phavehost << p.pmode
               << p.pconnect << p.ponline;
}

std::vector<ListedPrinter> Parse(const std::string& text) {
    std::vector<ListedPrinter> out;
    JsonTreePtr array(cJSON_Parse(text.c_str()), &cJSON_Delete);
    if (!array) return out;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array.get()) {
        auto member = [item](const char* key) {
            const cJSON* value = cJSON_GetObjectItemCaseSensitive(item, key);
            return cJSON_IsString(value) ? std::string(value->valuestring) : std::string("<missing>");
        };
        out.push_back({member("psn"), member("pname"), member("ptype_num"), member("plock"),
                       member("phavehost"), member("pmode"), member("pconnect"), member("ponline")});
    }
    return out;
}

class PrinterLists : public PrinterLinkFixture {
protected:
    std::vector<ListedPrinter> List(int type) {
        std::string out = "<untouched>";
        EXPECT_EQ(m_model->GetPrinterListWithType(type, out), 0);
        EXPECT_EQ(out.find_first_of(" \n\t"), std::string::npos) << out;
        return Parse(out);
    }
    // The network printers come in the order they answered.
    std::vector<ListedPrinter> SortedList(int type) {
        std::vector<ListedPrinter> list = List(type);
        std::sort(list.begin(), list.end(),
                  [](const ListedPrinter& a, const ListedPrinter& b) { return a.psn < b.psn; });
        return list;
    }
    // Two network printers: 127.0.0.2 (a network-generation announce) and 127.0.0.3.
    void TwoNetworkPrinters() {
        AddLanPrinter(2, 700, 700);
        AddPrinter(3, 701, 100);
        StartAll();
    }
};

TEST_F(PrinterLists, UsbAndNetworkPrintersAreListed) {
    TwoNetworkPrinters();
    AddUsbPrinter("1234567", 10002);
    const std::vector<ListedPrinter> usb = List(0);
    ASSERT_EQ(usb.size(), 1u);
    // The record just read is the printer listed: it counts as the linked one.
    EXPECT_EQ(usb[0], (ListedPrinter{"1234567", "1234567", "10002", "0", "0", "0", "1", "1"}));
    const std::vector<ListedPrinter> network = SortedList(2);
    ASSERT_EQ(network.size(), 2u);
    // The emulator names its printers "Printer <k>": percent-encoded for the page.
    EXPECT_EQ(network[0], (ListedPrinter{"700", "Printer%202", "20002", "0", "0", "1", "0", "1"}));
    EXPECT_EQ(network[1], (ListedPrinter{"701", "Printer%203", "20003", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(m_model->m_nNetIndex.load(), 0);
    EXPECT_EQ(GetPrinterConnectState(), 0);
}

TEST_F(PrinterLists, LinkedPrinterIsMarkedConnected) {
    TwoNetworkPrinters();
    ASSERT_EQ(m_model->ConnectPrinter_WIFI_ForeachNetwork(L"700", L""), 0);
    DropJobs();
    const std::vector<ListedPrinter> network = SortedList(2);
    ASSERT_EQ(network.size(), 2u);
    EXPECT_EQ(network[0].pconnect, "1");
    EXPECT_EQ(network[1].pconnect, "0");
    EXPECT_EQ(GetPrinterConnectState(), 1);  // restored after the list
}

TEST_F(PrinterLists, CustomPrintersAreAddedRemovedAndKeptAcrossARestart) {
    TwoNetworkPrinters();
    m_model->PrinterList_WIFI_AddToCustom({"701", L"Printer 3", 20003});
    m_model->PrinterList_WIFI_AddToCustom({"900", L"Far away", 10001});
    // The custom printers leave the network list; the custom list marks who answered.
    const std::vector<ListedPrinter> network = List(2);
    ASSERT_EQ(network.size(), 1u);
    EXPECT_EQ(network[0].psn, "700");
    std::vector<ListedPrinter> custom = List(1);
    ASSERT_EQ(custom.size(), 2u);
    EXPECT_EQ(custom[0], (ListedPrinter{"701", "Printer%203", "20003", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(custom[1], (ListedPrinter{"900", "Far%20away", "10001", "0", "0", "0", "0", "0"}));
    ASSERT_EQ(NetworkPrinterListCopy().size(), 2u);

    // A restart: the configuration file is all that stays.
    ASSERT_EQ(WriteConfigFile(), 0);
    ResetConfigTree();
    ASSERT_EQ(ReadConfigFile(), 0);
    std::vector<CustomPrinterEntry> stored;
    ASSERT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), 0);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].sn, "900");
    EXPECT_EQ(stored[1].name, L"Far away");
    EXPECT_EQ(stored[1].type, 10001);

    m_model->PrinterList_WIFI_RemoveFromCustom("701");
    custom = List(1);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].psn, "900");
    EXPECT_EQ(List(2).size(), 2u);
}

TEST_F(PrinterLists, CustomEntryFollowsTheNameThePrinterAnnounces) {
    TwoNetworkPrinters();
    m_model->PrinterList_WIFI_AddToCustom({"700", L"Old name", 20002});
    m_model->PrinterList_WIFI_AddToCustom({"900", L"Far away", 10001});
    TakeLog();
    List(1);
    EXPECT_NE(TakeLog().find("[Custom List Changed (Name)] Custom:Old name Wifi:Printer 2"),
              std::string::npos);
    std::vector<CustomPrinterEntry> stored;
    ASSERT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), 0);
    ASSERT_EQ(stored.size(), 2u);
    // Rewritten with the announced name, and moved to the end.
    EXPECT_EQ(stored[0].sn, "900");
    EXPECT_EQ(stored[1].sn, "700");
    EXPECT_EQ(stored[1].name, L"Printer 2");
}

TEST_F(PrinterLists, AddingKeepsOneEntryPerSerialAndRefusesBadInput) {
    m_model->PrinterList_WIFI_AddToCustom({"5", L"a", 10001});
    m_model->PrinterList_WIFI_AddToCustom({"6", L"b", 10001});
    m_model->PrinterList_WIFI_AddToCustom({"5", L"c", 10002});
    TakeLog();
    m_model->PrinterList_WIFI_AddToCustom({"", L"d", 10001});
    m_model->PrinterList_WIFI_AddToCustom({"7", L"e", 0});
    EXPECT_NE(TakeLog().find("PrinterList_WIFI_AddToCustom input eroor"), std::string::npos);
    std::vector<CustomPrinterEntry> stored;
    ASSERT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), 0);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].sn, "6");
    EXPECT_EQ(stored[1].sn, "5");
    EXPECT_EQ(stored[1].name, L"c");
    // Removing an absent serial changes nothing.
    m_model->PrinterList_WIFI_RemoveFromCustom("55");
    stored.clear();
    ASSERT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), 0);
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(PrinterLists, MissingOrDamagedCustomListIsMinus611) {
    std::vector<CustomPrinterEntry> stored;
    EXPECT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), -611);
    WriteConfigValue("Global", "PrinterList_Custom", "not json", true);
    EXPECT_EQ(m_model->PrinterLIst_WIFI_GetCustom(stored), -611);
    EXPECT_TRUE(stored.empty());
}

TEST_F(PrinterLists, NoPrintersGiveEmptyTextNotAnEmptyArray) {
    for (int type : {0, 1, 2, 7}) {
        std::string out = "<untouched>";
        EXPECT_EQ(m_model->GetPrinterListWithType(type, out), 0);
        EXPECT_EQ(out, "") << type;
    }
}

TEST_F(PrinterLists, ListDuringAConnectIsRefused) {
    for (int state : {2, 3, 4}) {
        SetPrinterConnectState(state);
        std::string out = "<untouched>";
        EXPECT_EQ(m_model->GetPrinterListWithType(0, out), -619);
        EXPECT_EQ(GetPrinterConnectState(), state);
        EXPECT_EQ(out, "<untouched>");
    }
    SetPrinterConnectState(0);
}

}  // namespace
}  // namespace zq::test
