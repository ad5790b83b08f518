// The printer network settings requests through the dispatcher against an emulated
// network-generation printer on USB: access point, interface settings, e-mail notifications
// and the printer's name.

#include <gtest/gtest.h>

#include "common/translation.h"
#include "printer_page_fixture.h"

namespace zq::test {
namespace {

class NetSettingsTest : public PrinterPageTest {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        LinkUsb("1234567", true);
    }
};

TEST_F(NetSettingsTest, JoinsAnAccessPointByItsWord) {
    EXPECT_EQ(Answer("async_set_ap", Params({{"ap", "home"}, {"ap_pw", "secret"}})), Done());
    const auto joins = m_words->Snapshot().joinTexts;
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_NE(joins[0].find("home"), std::string::npos);
    EXPECT_EQ(TakeLog().find("secret"), std::string::npos);
}

TEST_F(NetSettingsTest, InterfaceSettingsAreReadStoredAndOnlyChangedWhenDifferent) {
    m_words->With([](peers::WordState& s) {
        s.networkInfo[0] =
            R"({"state":"1","ssid":"home","ip":"10.0.0.5","gate":"10.0.0.1","mask":"255.0.0.0","mac":"AA","dns":"10.0.0.1"})";
    });
    const std::string answer = Answer("async_get_linked_network_info", Params({{"type", "1"}}));
    EXPECT_EQ(answer, Ok(R"({"state":"1","ssid":"home","ip":"10.0.0.5","gate":"10.0.0.1","mask":"255.0.0.0",)"
                         R"("mac":"AA","dns":"10.0.0.1"})"));
    EXPECT_EQ(m_config->NetInfoCopy(1).ip, "10.0.0.5");
    EXPECT_EQ(Answer("async_get_linked_network_info", Params({{"type", "3"}})), "none");
    // The same fixed address again: nothing sent.
    EXPECT_EQ(Answer("async_set_linked_network_info", Params({{"type", "1"},
                                                              {"ip", "10.0.0.5"},
                                                              {"dns", "10.0.0.1"},
                                                              {"gate", "10.0.0.1"},
                                                              {"mask", "255.0.0.0"},
                                                              {"state", "1"}})),
              Done());
    EXPECT_TRUE(m_words->Snapshot().staticSettings.empty());
    // An automatic address for the wired interface, which is not fixed either: nothing sent.
    EXPECT_EQ(Answer("async_set_linked_network_info", Params({{"type", "2"}, {"state", "0"}})), Done());
    EXPECT_TRUE(m_words->Snapshot().staticSettings.empty());
    EXPECT_EQ(Answer("async_set_linked_network_info", Params({{"type", "1"},
                                                              {"ip", "10.0.0.6"},
                                                              {"dns", "10.0.0.1"},
                                                              {"gate", "10.0.0.1"},
                                                              {"mask", "255.0.0.0"},
                                                              {"state", "1"}})),
              Done());
    const auto sent = m_words->Snapshot().staticSettings;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(
                  R"({"ip":"10.0.0.6","dns":"10.0.0.1","gate":"10.0.0.1","mask":"255.0.0.0","state":"1"})"),
              std::string::npos)
        << sent[0];
}

TEST_F(NetSettingsTest, UnreadableInterfaceSettingsAreAnError) {
    m_words->With([](peers::WordState& s) { s.networkInfo[1] = "oops"; });
    EXPECT_EQ(Answer("async_get_linked_network_info", Params({{"type", "2"}})), Error());
}

TEST_F(NetSettingsTest, MailSettingsAreReadAndStored) {
    m_words->With([](peers::WordState& s) { s.emailAnswer = R"({"Server":"smtp.example"})"; });
    EXPECT_EQ(Answer("async_print_email_save_test", Params({{"test", "1"}})),
              Ok(R"({"Server":"smtp.example"})"));
    EXPECT_EQ(Answer("async_print_email_save_test", Params({{"test", "2"},
                                                            {"smtpServer", "s"},
                                                            {"port", "25"},
                                                            {"type", "SSL"},
                                                            {"password", "pw1"},
                                                            {"username", "u"},
                                                            {"recipient", "r"}})),
              Done());
    const auto texts = m_words->Snapshot().emailTexts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find(
                  R"({"Server":"s","Port":"25","Type":"SSL","User":"u","Password":"pw1","Recipient":"r"})"),
              std::string::npos)
        << texts[1];
    EXPECT_EQ(TakeLog().find("pw1"), std::string::npos);
    m_words->With([](peers::WordState& s) { s.emailAnswer = "x"; });
    EXPECT_EQ(Answer("async_print_email_save_test", Params({{"test", "1"}})), Error());
    // The test's outcome is the printer's text in a dialog.
    m_words->With([](peers::WordState& s) { s.emailAnswer = "sent"; });
    EXPECT_EQ(Answer("async_print_email_save_test", Params({{"test", "0"}})), "none");
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText, L"sent");
}

// A save the printer does not take is answered as a failure with its reason in words.
TEST_F(NetSettingsTest, AFailedMailSaveIsAnsweredWithItsReason) {
    CTranslation::shareInstance()->InitialLanguage();
    m_words->With([](peers::WordState& s) { s.faults.silentIds = {0x5B}; });
    const std::string answer =
        Answer("async_print_email_save_test",
               Params({{"test", "2"}, {"smtpServer", "s"}, {"port", "25"}, {"recipient", "r"}}));
    EXPECT_EQ(answer.rfind("failure -4400:", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("Reason":")"), std::string::npos) << answer;
    EXPECT_TRUE(m_dialogs->shown.empty()) << "the page says it, no dialog";
}

TEST_F(PrinterPageTest, AnOlderPrintersInterfaceComesFromItsStoredSettings) {
    LinkUsb("1234567", false);
    PrinterNetSettings s;
    s.ssid = "cafe";
    s.ip = "192.168.0.101";
    m_config->SetNetInfo(1, s);
    EXPECT_EQ(
        Answer("async_get_linked_network_info", Params({{"type", "1"}})),
        Ok(R"({"state":"-1","ssid":"cafe","ip":"192.168.0.101","mask":"","gate":"","dns":"","mac":""})"));
    EXPECT_EQ(Answer("async_set_linked_network_info", Params({{"type", "1"}, {"state", "1"}})), "none");
}

}  // namespace
}  // namespace zq::test
