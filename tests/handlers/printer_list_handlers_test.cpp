// The printer list and link requests through the dispatcher against emulated printers on the
// USB bus and the loopback LAN: lists, the custom list, linking and unlinking, the access
// points, and what the page is told about the linked printer.

#include <gtest/gtest.h>

#include "common/config_store.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/printer_wifi.h"
#include "printer_page_fixture.h"

namespace zq::test {
namespace {

constexpr const char* kUsbEntry =
    R"({"psn":"1234567","pname":"1234567","ptype":"%s","ptype_num":"10001","plock":"0","phavehost":"0",)"
    R"("pmode":"0","pconnect":"%s","ponline":"1"})";

std::string UsbEntry(const std::string& key, bool connected) {
    std::string text = kUsbEntry;
    text.replace(text.find("%s"), 2, key);
    text.replace(text.find("%s"), 2, connected ? "1" : "0");
    return text;
}

std::string ModelKey(int type) {
    std::string key;
    CPrintConfig::instance()->GetModelKeyOfType(type, key, false);
    return key;
}

TEST_F(PrinterPageTest, ListsWithoutPrintersAnswerDone) {
    EXPECT_EQ(Answer("async_getlist_usb"), Done());
    EXPECT_EQ(Answer("async_getlist_wifi_custom"), Done());
    EXPECT_EQ(GetPrinterConnectState(), 0);
}

TEST_F(PrinterPageTest, UsbListLinkDescribeAndUnlink) {
    AddUsb("1234567", false);

    EXPECT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Done());
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(CurrentLinkKind.load(), 2);
    DropJobs();
    m_config->m_nPrinterStatus = 1;
    EXPECT_EQ(Answer("async_get_current_printer"),
              Ok(R"({"1234567":{"ptype":"usb","pname":"1234567","plock":"0","phavehost":"0"}})"));
    EXPECT_EQ(Answer("async_getlist_usb"), Ok("[" + UsbEntry(ModelKey(10001), true) + "]"));

    EXPECT_EQ(Answer("async_disconnect_usb"), Done());
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(CurrentLinkKind.load(), 0);
    EXPECT_EQ(Answer("async_get_current_printer"), Error());
    // Unlinking again fails and says so.
    EXPECT_EQ(Answer("async_disconnect_wifi"), Error());
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(PrinterPageTest, LinkingWhileAListIsBuiltIsRefusedWithItsDialog) {
    AddUsb("1234567", false);
    SetPrinterConnectState(4);
    EXPECT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Error());
    EXPECT_EQ(GetPrinterConnectState(), 4);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_TRUE(ErrorShown(0, -812)) << WStringToString(m_dialogs->shown[0].messageText);
    // A list asked for meanwhile keeps the page's list.
    EXPECT_EQ(Answer("async_getlist_usb"), Done());
    SetPrinterConnectState(0);
}

TEST_F(PrinterPageTest, UnknownUsbSerialFailsWithTheDialogAndStaysUnlinked) {
    AddUsb("1234567", false);
    EXPECT_EQ(Answer("async_connect_usb", Params({{"psn", "7654321"}})), Error());
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

TEST_F(PrinterPageTest, CustomListKeepsEntriesAndRefusesEmptyOnes) {
    EXPECT_EQ(Answer("async_add_to_custom", Params({{"psn", "700"}, {"pname", "Büro"}, {"ptype_num", "0"}})),
              Done());
    EXPECT_EQ(Global("PrinterList_Custom"), "<missing>");
    EXPECT_EQ(Answer("async_add_to_custom", Params({{"psn", ""}, {"pname", "x"}, {"ptype_num", "10001"}})),
              Done());
    EXPECT_EQ(Global("PrinterList_Custom"), "<missing>");
    EXPECT_EQ(
        Answer("async_add_to_custom", Params({{"psn", "700"}, {"pname", "Büro"}, {"ptype_num", "10001"}})),
        Done());
    EXPECT_EQ(Global("PrinterList_Custom"), R"([{"sn":"700","name":"Büro","type":10001}])");
    // The printer is off: its stored name and type, not online.
    EXPECT_EQ(
        Answer("async_getlist_wifi_custom"),
        Ok(R"([{"psn":"700","pname":"B%C3%BCro","ptype":")" + ModelKey(10001) +
           R"(","ptype_num":"10001","plock":"0","phavehost":"0","pmode":"0","pconnect":"0","ponline":"0"}])"));
    EXPECT_EQ(Answer("async_remove_from_custom", Params({{"psn", "700"}})), Done());
    EXPECT_EQ(Global("PrinterList_Custom"), "[]");
    EXPECT_EQ(Answer("async_remove_from_custom", Params({{"psn", "700"}})), Done());
}

TEST_F(PrinterPageTest, NetworkPrinterFoundByAddressLinkedThroughTheCustomList) {
    AddLanPrinter(2, 700, 700);
    StartAll();
    m_model->m_nNetIndex = 0;
    EXPECT_EQ(
        Answer("async_add_to_custom_ip", Params({{"ip1", "127"}, {"ip2", "0"}, {"ip3", "0"}, {"ip4", "9"}})),
        Error());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(Global("PrinterList_Custom"), "<missing>");
    EXPECT_EQ(
        Answer("async_add_to_custom_ip", Params({{"ip1", "127"}, {"ip2", "0"}, {"ip3", "0"}, {"ip4", "2"}})),
        Done());
    EXPECT_EQ(Global("PrinterList_Custom"), R"([{"sn":"700","name":"Printer 2","type":20002}])");
    // In the custom list it is no longer among the other network printers.
    EXPECT_EQ(Answer("async_getlist_wifi"), Done());
    const std::string custom = Answer("async_getlist_wifi_custom");
    EXPECT_NE(custom.find(R"("psn":"700")"), std::string::npos) << custom;
    EXPECT_NE(custom.find(R"("ponline":"1")"), std::string::npos) << custom;

    EXPECT_EQ(Answer("async_connect_wifi", Params({{"psn", "700"}, {"pw", ""}})), Done());
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(CurrentLinkKind.load(), 3);
    DropJobs();
    m_config->m_nPrinterStatus = 1;
    EXPECT_EQ(Answer("async_get_current_printer"),
              Ok(R"({"700":{"ptype":"wifi","pname":"700","plock":"0","phavehost":"0"}})"));
    EXPECT_EQ(Answer("async_disconnect_wifi"), Done());
    EXPECT_EQ(GetPrinterConnectState(), 0);
}

TEST_F(PrinterPageTest, UnseenNetworkSerialSelectsTheKnownPrinterOffline) {
    PrinterInfo stored = m_config->PrinterInfoCopy();
    std::strcpy(stored.m_strSystemSN, "4242");
    ASSERT_EQ(m_config->SaveVHPrintToConfig("Printer4242", stored), 0);
    EXPECT_EQ(Answer("async_connect_wifi", Params({{"psn", "4242"}, {"pw", ""}})), Done());
    EXPECT_EQ(CurrentLinkKind.load(), 1);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    // Nothing stored under a serial: the failure dialog.
    EXPECT_EQ(Answer("async_connect_wifi", Params({{"psn", "999"}, {"pw", ""}})), Error());
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
    DropJobs();
}

struct LinkBusyCase {
    const char* name;
    int state;
    const wchar_t* reason;
};

class NetworkLinkRefusal : public PrinterPageTest, public ::testing::WithParamInterface<LinkBusyCase> {};

// A link while the link state is busy is refused with what the state really is, in the
// reply and, for a printer on the network, in the dialog; the state stays as it was.
TEST_P(NetworkLinkRefusal, NamesTheLinkState) {
    const LinkBusyCase& c = GetParam();
    CTranslation::shareInstance()->InitialLanguage();
    const std::string reason = WStringToString(TranslateText(c.reason));
    ASSERT_EQ(reason.rfind("[!]", 0), std::string::npos) << "no text for the state";
    const std::string refused = "failure 0:{\"result\":{\"Result\":\"ERROR\",\"Reason\":\"" + reason + "\"}}";
    AddLanPrinter(2, 700, 700);
    StartAll();
    m_model->m_nNetIndex = 0;
    EXPECT_EQ(
        Answer("async_add_to_custom", Params({{"psn", "700"}, {"pname", "Shop"}, {"ptype_num", "20002"}})),
        Done());
    ASSERT_NE(Answer("async_getlist_wifi_custom").find(R"("ponline":"1")"), std::string::npos);

    SetPrinterConnectState(c.state);
    EXPECT_EQ(Answer("async_connect_wifi", Params({{"psn", "4242"}, {"pw", ""}})), refused);
    EXPECT_TRUE(m_dialogs->shown.empty()) << "a printer not on the network gets no dialog";
    EXPECT_EQ(Answer("async_connect_wifi", Params({{"psn", "700"}, {"pw", ""}})), refused);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(WStringToString(m_dialogs->shown[0].informativeText), reason)
        << WStringToString(DialogTexts()[0]);
    EXPECT_EQ(GetPrinterConnectState(), c.state);
    SetPrinterConnectState(0);
}

INSTANTIATE_TEST_SUITE_P(
    States, NetworkLinkRefusal,
    ::testing::Values(
        LinkBusyCase{"Unlinking", 2, L"A printer is being unlinked. Please wait and try again."},
        LinkBusyCase{"Linking", 3, L"A printer is being linked. Please wait and try again."},
        LinkBusyCase{"Listing", 4, L"The printers are being listed. Please wait and try again."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterPageTest, AccessPointsOfANetworkGenerationPrinter) {
    LinkUsb("1234567", true);
    m_words->With([](peers::WordState& s) { s.accessPoints = {R"({"name":"home","state":"1"})"}; });
    UsbDeviceReconfigured = 1;
    const std::string answer = Answer("async_getlist_ap");
    EXPECT_NE(answer.find(R"("name":"home")"), std::string::npos) << answer;
    EXPECT_EQ(UsbDeviceReconfigured.load(), 0);
    EXPECT_EQ(ApListBusy.load(), 0);
    // A second listing while one runs is refused and leaves the running one alone.
    ApListBusy = 1;
    EXPECT_EQ(Answer("async_getlist_ap"), Error());
    EXPECT_EQ(ApListBusy.load(), 1);
    ApListBusy = 0;
}

TEST_F(PrinterPageTest, AccessPointsOfAnOlderPrinterWithoutModuleAreAnError) {
    LinkUsb("1234567", false);
    EXPECT_EQ(Answer("async_getlist_ap"), Error());
    EXPECT_EQ(ApListBusy.load(), 0);
}

TEST_F(PrinterPageTest, CurrentInfoOfANetworkGenerationPrinterNamesBothNetworks) {
    LinkUsb("1234567", true);
    m_words->With([](peers::WordState& s) {
        std::memcpy(s.ssidArea, "home-wlan", 9);
        std::memcpy(s.ssidArea + 32, "office-lan", 10);
    });
    const std::string answer = Answer("async_get_current_info");
    EXPECT_NE(answer.find(R"("psn":"1234567")"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("ssid":"home-wlan","ssid_lan":"office-lan","ssid_isNewPrinter":"1")"),
              std::string::npos)
        << answer;
}

}  // namespace
}  // namespace zq::test
