// The printer pages against the printer emulator program (zq-printer-emulator) running beside
// the real program under xvfb-run, as README's "Trying the printer pages by hand" starts both:
// the program reaches the emulator's printers through its developer settings alone
// (ZQSTUDIO_LOOPBACK_PRINTERS, ZQSTUDIO_USB_SOCKET), not the test hook's printer settings. A
// script that only the test injects links the network printer and lists the USB one.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "peers/printer_emulator/printer_emulator.h"
#include "program_under_test.h"
#include "support/emulator_process.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(EmulatorProgramWindowTest, ThePrinterSheetLinksTheEmulatorsPrintersThroughTheDeveloperSettings) {
    zq::test::TempDataRoot root;
    fs::create_directories(root.path() / "config");
    const uint16_t port = zq::peers::PickDiscoveryPort();
    ASSERT_NE(port, 0);
    const std::string socket = (root.path() / "usb.sock").string();
    zq::test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(
        ZQ_TEST_PRINTER_EMULATOR_PROGRAM,
        {"--lan", "700", "--usb", "800", "--port", std::to_string(port), "--usb-socket", socket}));
    ASSERT_TRUE(emulator.WaitForLine("Running;")) << emulator.Output();

    zq::test::ProgramUnderTest program{root.path(), root.path() / "report.txt"};
    const std::string script =
        zq::test::WriteDriverScript(root.path() / "driver.js", R"(var ROAD = {lan: "700", usb: "800"};)",
                                    ZQ_TEST_EMULATOR_PROGRAM_DRIVER);
    program.Launch(ZQ_TEST_PACKAGE_PAGE_RESOURCES, {},
                   {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script, "ZQSTUDIO_TEST_DIALOGS=1",
                    "ZQSTUDIO_LOOPBACK_PRINTERS=" + std::to_string(port), "ZQSTUDIO_USB_SOCKET=" + socket});
    const std::string end = program.WaitForLine({"title emulator:"}, 240s);
    std::string lines = emulator.Output();
    for (const auto& line : program.ReportLines()) lines += line + "\n";
    EXPECT_EQ(end, "title emulator:done") << lines;
    EXPECT_TRUE(program.HasLine("title step:linked 700")) << lines;
    EXPECT_TRUE(program.HasLine("title step:usb-listed 800")) << lines;
    EXPECT_EQ(program.CloseAndWait(), 0);
    EXPECT_EQ(emulator.End(SIGTERM), 0) << emulator.Output();
}

}  // namespace
