// Clearing an older printer's SD card over the emulated USB link: its 99 data blocks and its
// ten job slots are zeroed, nothing beyond them is touched.

#include <gtest/gtest.h>

#include <vector>

#include "print_config_fixture.h"
#include "printer/usb_fixture.h"
#include "printjob/print_model.h"

namespace {

class SdCardClear : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter("1234567");
    }
    void TearDown() override {
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }
    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<zq::peers::EmulatedUsbPrinter> m_printer;
};

TEST_F(SdCardClear, OlderPrinterGetsItsDataBlocksAndJobSlotsZeroed) {
    const std::vector<uint8_t> used(60, 0xAA);
    m_printer->WithState([&](zq::peers::PrinterState& s) {
        for (int block = 0; block <= 110; ++block) s.dataBlocks[block] = used;
    });
    EXPECT_EQ(CPrintModel::instance()->ClearSD(), 0);
    const std::vector<uint8_t> zeros(60, 0);
    m_printer->WithState([&](zq::peers::PrinterState& s) {
        for (int block = 0; block < 99; ++block) EXPECT_EQ(s.dataBlocks[block], zeros) << block;
        EXPECT_EQ(s.dataBlocks[99], used);
        for (int block = 100; block < 110; ++block) EXPECT_EQ(s.dataBlocks[block], zeros) << block;
        EXPECT_EQ(s.dataBlocks[110], used);
    });
}

}  // namespace
