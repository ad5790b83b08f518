// The program as shipped, with the package's own resources and keys: no service address is
// configured, so the pages show the online features as unavailable with a translated reason,
// the program answers at once, and no request is attempted or logged as failed.

#include <fstream>
#include <sstream>

#include "window_fixture.h"

namespace {

using namespace zq::test;

std::string LogTexts(const fs::path& root) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".log") text += FileText(entry.path());
    }
    return text;
}

TEST_F(WindowTest, ShippedServicesAreUnavailableAndNothingIsRequested) {
    unsetenv("LANGUAGE");
    Launch({}, ZQ_TEST_SHIPPED_RESOURCES,
           {"ZQSTUDIO_TEST_PAGE_SCRIPT=" +
                WriteDriverScript(m_root.path() / "services_driver.js", "", ZQ_TEST_SERVICES_DRIVER),
            "LANGUAGE=de"});
    const std::string services = WaitForLine("title services:", 60s);
    ASSERT_FALSE(services.empty());
    for (const char* name : {"cloud=0 ", "store=0 ", "update=0 ", "feedback=0 "})
        EXPECT_NE(services.find(name), std::string::npos) << name << " in " << services;
    // The reason in the page's language (German here), never a bare key or code.
    EXPECT_NE(services.find("In dieser Installation nicht eingerichtet"), std::string::npos) << services;
    EXPECT_EQ(services.find("[!]"), std::string::npos);
    // The account sheet's panes and the start view say so too, in German, and offer nothing
    // that would send a request.
    const std::string panes = WaitForLine("title unavailable:", 60s);
    for (const char* shown :
         {"account-login=Der Online-Kontodienst ist in dieser Installation nicht eingerichtet.",
          "account-update=Der Update-Dienst ist in dieser Installation nicht eingerichtet.",
          "account-privacy=Der Online-Kontodienst ist in dieser Installation nicht eingerichtet.",
          "account-feedback=Der Feedback-Dienst ist in dieser Installation nicht eingerichtet.",
          "news=Der Online-Kontodienst ist in dieser Installation nicht eingerichtet.", "forms shown=|",
          "check=off"})
        EXPECT_NE(panes.find(shown), std::string::npos) << shown << " in " << panes;
    // Still answering right after the start: nothing waits on a service time-out.
    EXPECT_EQ(WaitForLine("title responsive:", 10s), "title responsive:de");
    EXPECT_EQ(CloseAndWait(), 0);

    const std::string log = LogTexts(m_root.path());
    ASSERT_FALSE(log.empty()) << "no log written";
    for (const char* failed :
         {"SendRequestToServer", "Get VendorMat Error", "curl", "Feedback_", "DownloadFile", "CloudCall",
          "createTicket", "itunes", "/update/", "Thrift_", "GetBannerInfo_Json OK", "lookup"})
        EXPECT_EQ(log.find(failed), std::string::npos) << failed << " in the log:\n" << log;
}

}  // namespace
