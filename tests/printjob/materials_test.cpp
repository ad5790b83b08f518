// The material files, the material list and what the printer is sent.

#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/file_helpers.h"
#include "common/hex_codecs.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "print_config_fixture.h"
#include "printer/usb_fixture.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"

namespace {

namespace fs = std::filesystem;

// One material line: the hex of the material's compact JSON, written by hand.
std::string Line(int id, const char* name, int nozzle = 200, int platform = 40, bool upper = false) {
    const std::string json = "{\"b1\":" + std::to_string(id) + ",\"b2\":\"" + name +
                             "\",\"b3\":\"ZQ\",\"b4\":" + std::to_string(nozzle) +
                             ",\"b5\":" + std::to_string(platform) +
                             ",\"b8\":1.25,\"b9\":[1,2,3],\"b10\":0.5,\"group\":[]}";
    return BinToHexString(json, upper ? 1 : 0);
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class Materials : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_package = m_root.path() / "package";
        fs::create_directories(m_package);
        m_previousResources = platform::ResourceFolder();
        platform::SetResourceFolder(m_package.string());
        m_db = m_root.path() / "Vornhelm" / "DB";
    }
    void TearDown() override {
        platform::SetResourceFolder(m_previousResources);
        PrintConfigFixture::TearDown();
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (const CPrintMaterial& m : m_config->MaterialsCopy()) ids.push_back(m.b1);
        return ids;
    }
    int Load() {
        int count = -1;
        EXPECT_EQ(m_config->LoadFilaMaterialDefs(count), 0);
        return count;
    }
    fs::path m_package, m_db;
    std::string m_previousResources;
};

TEST_F(Materials, VendorFileComesFromThePackage) {
    WriteText(m_package / "DB" / "vendor.fmd",
              "1.2\n" + Line(1, "PLA") + "\n" + Line(2, "ABS", 230, 90, true) + "\n");
    EXPECT_EQ(Load(), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_config->VendorMaterialCount(), 2);
    EXPECT_EQ(m_config->VendorMaterialVersion(), "1.2");
    EXPECT_TRUE(fs::exists(m_db / "vendor.fmd"));
}

TEST_F(Materials, CrLfLinesBadLinesAndDuplicates) {
    WriteText(m_db / "vendor.fmd",
              "1.0\r\n" + Line(1, "PLA") + "\r\n" + Line(2, "ABS") + "X\r\n" + Line(3, "PETG") + "\r\n");
    WriteText(m_db / "user.fmd", Line(1, "Mine") + "\n" + Line(9, "Silk") + "\n");
    EXPECT_EQ(Load(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 9}));
    EXPECT_EQ(m_config->VendorMaterialCount(), 2);
    EXPECT_EQ(m_config->DeleteMaterialDefine(1), -902);  // the vendor's id
}

TEST_F(Materials, BothFilesMissingGiveOneDefault) {
    EXPECT_EQ(Load(), 1);
    EXPECT_EQ(m_config->MaterialsCopy().front().b1, CPrintMaterial().b1);
    EXPECT_EQ(m_config->VendorMaterialCount(), 0);
    EXPECT_EQ(m_config->VendorMaterialVersion(), "0.0");
}

TEST_F(Materials, UserFileRoundTripsThroughDelete) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    WriteText(m_db / "user.fmd", Line(7, "Wood") + "\n" + Line(8, "Silk", 215, 55) + "\n");
    Load();
    ASSERT_EQ(m_config->DeleteMaterialDefine(7), 0);
    const std::string written = zq::test::ReadFileText(m_db / "user.fmd");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(written.find_first_of("ABCDEF"), std::string::npos);  // lower-case hex
    Load();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 8}));
    EXPECT_EQ(m_config->MaterialsCopy()[1].b4, 215);
    ASSERT_EQ(m_config->DeleteMaterialDefine(8), 0);
    EXPECT_EQ(zq::test::ReadFileText(m_db / "user.fmd"), "");
}

TEST_F(Materials, DeleteReportsAFileThatCannotBeWritten) {
    WriteText(m_db / "user.fmd", Line(7, "Wood") + "\n");
    Load();
    fs::remove(m_db / "user.fmd");
    fs::create_directory(m_db / "user.fmd");  // a folder in the file's place
    EXPECT_EQ(m_config->DeleteMaterialDefine(7), kErrFileOpenForWrite);
}

TEST_F(Materials, CurrentMaterialQueries) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA", 200, 40) + "\n" + Line(2, "ABS", 230, 90) + "\n");
    Load();
    PrinterInfo r;
    r.m_nMaterialId = 2;
    m_config->SetPrinterInfo(r);
    EXPECT_EQ(m_config->GetCurMaterial()->b1, 2);
    std::string name;
    m_config->GetCurMaterialName(name);
    EXPECT_EQ(name, "ABS ( ZQ )");
    int nozzle = 0, platform = 0;
    EXPECT_EQ(m_config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform), 0);
    EXPECT_EQ(nozzle, 230);
    EXPECT_EQ(platform, 90);
    r.m_nMaterialId = 5;
    m_config->SetPrinterInfo(r);
    EXPECT_EQ(m_config->GetCurMaterial()->b1, 1);
    m_config->GetCurMaterialName(name);
    EXPECT_EQ(name, "Unknown");
    EXPECT_EQ(m_config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform), -904);
}

// A material file that appears or changes while the program runs is read at the next query
// of the list, as the page's layer list and the slicer make it; an unchanged file is not read
// again.
TEST_F(Materials, AUserFileAddedWhileRunningIsReadAtTheNextQuery) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    Load();
    PrinterInfo r;
    r.m_nMaterialId = 7;
    m_config->SetPrinterInfo(r);
    EXPECT_EQ(m_config->GetCurMaterial()->b1, 1);
    WriteText(m_db / "user.fmd", Line(7, "Wood", 215, 55) + "\n");
    EXPECT_EQ(m_config->GetCurMaterial()->b1, 7);
    EXPECT_TRUE(m_config->HasMaterial(7));
    EXPECT_EQ(Ids(), (std::vector<int>{1, 7}));
    int nozzle = 0, platform = 0;
    EXPECT_EQ(m_config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform), 0);
    EXPECT_EQ(nozzle, 215);
    std::string name;
    m_config->GetCurMaterialName(name);
    EXPECT_EQ(name, "Wood ( ZQ )");
}

TEST_F(Materials, AFileRewrittenWithTheSameSizeIsReadByItsChangeTime) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA", 200) + "\n");
    Load();
    const auto before = fs::last_write_time(m_db / "vendor.fmd");
    {
        // In place: same size, same file.
        std::fstream out(m_db / "vendor.fmd", std::ios::in | std::ios::out | std::ios::binary);
        out << "1.0\n" + Line(1, "PLA", 230) + "\n";
    }
    fs::last_write_time(m_db / "vendor.fmd", before + std::chrono::seconds(1));
    EXPECT_EQ(m_config->MaterialsCopy().front().b4, 230);
}

TEST_F(Materials, AnUnchangedFileIsNotReadAgain) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    Load();
    CPrintMaterial added;
    added.b1 = 42;
    m_config->AppendMaterial(added);  // in the list only
    EXPECT_EQ(Ids(), (std::vector<int>{1, 42}));
    EXPECT_TRUE(m_config->HasMaterial(42));
}

TEST_F(Materials, ADeletedDataCopyComesBackFromThePackage) {
    WriteText(m_package / "DB" / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n" + Line(2, "ABS") + "\n");
    Load();
    fs::remove(m_db / "vendor.fmd");
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(fs::exists(m_db / "vendor.fmd"));
}

TEST_F(Materials, AListSetByTheProgramIsNotReplacedByTheFiles) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    Load();
    CPrintMaterial own;
    own.b1 = 5;
    m_config->SetMaterials({own});
    WriteText(m_db / "user.fmd", Line(7, "Wood") + "\n");
    EXPECT_EQ(Ids(), (std::vector<int>{5}));
}

// Loading builds the new list before it replaces the old one: a reader on another thread
// never finds the list empty in between.
TEST_F(Materials, AReaderDuringALoadNeverSeesAnEmptyList) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n" + Line(2, "ABS") + "\n");
    Load();
    std::atomic<bool> loading{true};
    std::atomic<int> empty{0};
    std::thread reader([&] {
        while (loading.load())
            if (!m_config->GetCurMaterial()) ++empty;
    });
    for (int i = 0; i < 300; ++i) Load();
    loading = false;
    reader.join();
    EXPECT_EQ(empty.load(), 0);
}

struct VersionCase {
    const char* data;
    const char* package;
    bool copied;
};

class NewerPackageFile : public Materials, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NewerPackageFile, CopiedOnlyWhenHigher) {
    WriteText(m_db / "vendor.fmd", std::string(GetParam().data) + "\n" + Line(1, "Old") + "\n");
    WriteText(m_package / "DB" / "vendor.fmd",
              std::string(GetParam().package) + "\n" + Line(2, "New") + "\n");
    Load();
    EXPECT_EQ(Ids(), (std::vector<int>{GetParam().copied ? 2 : 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NewerPackageFile,
                         ::testing::Values(VersionCase{"1.2", "1.25", true},
                                           VersionCase{"1.2", "1.209", false},
                                           VersionCase{"1.25", "1.259", false},
                                           VersionCase{"1.25", "1.3", true},
                                           VersionCase{"12345678901234567890", "0.01", true}));

class MaterialsOnPrinter : public Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter("1234567");
        // The printer answers its status: materials chosen now go to it.
        m_config->m_nPrinterStatus = 1;
    }
    void TearDown() override {
        m_config->m_nPrinterStatus = -1;
        m_usb.Remove();
        Materials::TearDown();
    }
    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<zq::peers::EmulatedUsbPrinter> m_printer;
};

TEST_F(MaterialsOnPrinter, TableBlocksEndWithAZeroBlock) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA-LONG-NAME-OF-MORE-THAN-23") + "\n" +
                                       Line(2, "ABS", 231, 91) + "\n" + Line(3, "PETG") + "\n");
    Load();
    m_config->WriteMaterialTableToPrinter();
    m_printer->WithState([](zq::peers::PrinterState& s) {
        ASSERT_EQ(s.dataBlocks.count(21), 1u);
        const std::vector<uint8_t>& abs = s.dataBlocks[21];
        ASSERT_EQ(abs.size(), 60u);
        const std::vector<uint8_t> want = {
            'A',  'B',  'S',  0,   0, 0, 0, 0, 0, 0,   0, 0, 0, 0,  0,    0,    0,    0,    0,
            0,    0,    0,    0,   0, 2, 0, 0, 0, 231, 0, 0, 0, 91, 0,    0,    0,    0,    0,
            0,    0,    1,    0,   0, 0, 2, 0, 0, 0,   3, 0, 0, 0,  0x00, 0x00, 0x00, 0x3F,  // 0.5
            0x00, 0x00, 0xA0, 0x3F};                                                         // 1.25
        EXPECT_EQ(abs, want);
        EXPECT_EQ(s.dataBlocks[20][23], 0);  // the long name is cut to 23 bytes
        EXPECT_EQ(s.dataBlocks[20][22], 'T');
        EXPECT_EQ(s.dataBlocks[23], std::vector<uint8_t>(60, 0));
        EXPECT_EQ(s.dataBlocks.count(24), 0u);
    });
}

TEST_F(MaterialsOnPrinter, SaveMaterialWritesTheCurrentMaterialBlock) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n" + Line(2, "ABS", 231, 91) + "\n");
    Load();
    EXPECT_EQ(m_config->SaveMaterial(9, 500), -903);
    m_config->SaveMaterial(2, -5);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    EXPECT_EQ(r.m_nMaterialId, 2);
    EXPECT_EQ(r.m_dCartridge1A, 0);
    m_printer->WithState([](zq::peers::PrinterState& s) {
        ASSERT_EQ(s.dataBlocks.count(18), 1u);
        std::vector<uint8_t> want(60, 0);
        want[0] = 1;
        want[5] = 115;
        want[6] = 45;
        want[7] = 'A';
        want[8] = 'B';
        want[9] = 'S';
        EXPECT_EQ(s.dataBlocks[18], want);
    });
    std::string stored;
    EXPECT_EQ(ReadConfigValue("Global", "VHPRINT", stored), 0);
}

// Deleting a user material rewrites "user.fmd": a failed or killed rewrite keeps every
// material the file had (it used to leave the file empty).
class MaterialFileRewrite : public Materials, public ::testing::WithParamInterface<zq::test::RewriteFault> {};

TEST_P(MaterialFileRewrite, UserFileKeepsEveryMaterial) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    WriteText(m_db / "user.fmd", Line(7, "Wood") + "\n" + Line(8, "Silk") + "\n");
    Load();
    zq::test::ExpectOldFileSurvives(m_db / "user.fmd", GetParam(),
                                    [&] { return m_config->DeleteMaterialDefine(7) == 0; });
    Load();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 7, 8}));
}

// The package's newer vendor file replaces the data copy whole, or not at all.
TEST_P(MaterialFileRewrite, VendorCopyKeepsTheOldMaterials) {
    WriteText(m_db / "vendor.fmd", "1.0\n" + Line(1, "PLA") + "\n");
    WriteText(m_package / "DB" / "vendor.fmd", "2.0\n" + Line(1, "PLA") + "\n" + Line(2, "ABS") + "\n");
    zq::test::ExpectOldFileSurvives(m_db / "vendor.fmd", GetParam(), [&] {
        m_config->InstallNewerFile(StringToWString((m_db / "vendor.fmd").string()),
                                   StringToWString((m_package / "DB" / "vendor.fmd").string()));
        return false;  // reports nothing itself
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, MaterialFileRewrite, ::testing::ValuesIn(zq::test::kAllRewriteFaults),
                         [](const auto& info) {
                             return std::string(zq::test::RewriteFaultName(info.param));
                         });

}  // namespace
