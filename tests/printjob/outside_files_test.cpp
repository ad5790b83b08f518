// Files from outside, recent files, the deep link's splitting and the device QR code.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/encoding.h"
#include "common/installation_id.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"
#include "print_config_fixture.h"
#include "printjob/qr_code.h"

namespace {

namespace fs = std::filesystem;
using zq::test::PrintConfigFixture;

class OutsideFiles : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        PrintConfigServices services;
        services.load3DModel = [this](const std::wstring& path) { m_loaded.push_back(path); };
        services.sceneSlicing = [this] { return m_slicing; };
        services.viewInSpecialMode = [this] { return m_preview; };
        m_config->SetServices(services);
    }
    std::vector<std::wstring> m_loaded;
    bool m_slicing = false;
    bool m_preview = false;
};

TEST_F(OutsideFiles, SupportedFilesAreQueuedAndThePageShowsTheScene) {
    for (const wchar_t* p : {L"/m/a.STL", L"/m/b.txt", L"/m/c.Zq3", L"/m/noext"})
        ASSERT_EQ(m_config->AddCmdLineModelPath(p), 0);
    EXPECT_EQ(m_config->OpenDragFiles(), 0);
    EXPECT_EQ(m_loaded, (std::vector<std::wstring>{L"/m/a.STL", L"/m/c.Zq3"}));
    int count = -1;
    m_config->GetLaunchModelPathCount(count);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], (zq::test::PageCall{"SYNC.gotoZQ", {"0"}}));
}

TEST_F(OutsideFiles, NothingSupportedIsAnError) {
    ASSERT_EQ(m_config->AddCmdLineModelPath(L"/m/b.txt"), 0);
    EXPECT_EQ(m_config->OpenDragFiles(), -2501);
    EXPECT_EQ(m_config->OpenDragFiles(), -2501);  // the list was emptied
    EXPECT_TRUE(Calls().empty());
}

TEST_F(OutsideFiles, RefusedWhileBusy) {
    m_slicing = true;
    EXPECT_EQ(m_config->AddCmdLineModelPath(L"/m/a.stl"), -2600);
    m_slicing = false;
    m_preview = true;
    EXPECT_EQ(m_config->AddCmdLineModelPath(L"/m/a.stl"), -2601);
    m_preview = false;
    m_config->m_bExclusiveMode = true;
    EXPECT_EQ(m_config->AddCmdLineModelPath(L"/m/a.stl"), -2602);
    int count = -1;
    m_config->GetLaunchModelPathCount(count);
    EXPECT_EQ(count, 0);
}

class RecentFiles : public PrintConfigFixture {
protected:
    std::wstring Make(const std::string& name) {
        const fs::path path = m_root.path() / name;
        std::ofstream(path) << "solid";
        return StringToWString(path.string());
    }
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i) {
            std::string v;
            ReadConfigValue("DefaultUser", std::to_string(i), v);
            out.push_back(v);
        }
        return out;
    }
};

TEST_F(RecentFiles, NewestFirstFiveAtMost) {
    std::vector<std::wstring> files;
    for (int i = 0; i < 6; ++i) files.push_back(Make("f" + std::to_string(i) + ".stl"));
    for (const auto& f : files) m_config->AddRecentFile(f, true);
    std::vector<std::string> want;
    for (int i = 5; i >= 1; --i) want.push_back(WStringToString(files[i]));
    EXPECT_EQ(Stored(), want);
    m_config->AddRecentFile(files[3], false);
    EXPECT_EQ(Stored()[0], WStringToString(files[3]));
    EXPECT_EQ(Stored()[1], WStringToString(files[5]));
}

// The load worker and the page add at the same time: no add may be lost between another's
// read of the list and its write.
TEST_F(RecentFiles, AddsFromSeveralThreadsAreAllKept) {
    constexpr int kThreads = 4;
    std::vector<std::wstring> files;
    for (int i = 0; i < kThreads; ++i) files.push_back(Make("t" + std::to_string(i) + ".stl"));
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 5; ++i) WriteConfigValue("DefaultUser", std::to_string(i), "", false);
        std::atomic<int> ready{0};
        std::vector<std::thread> adders;
        for (int i = 0; i < kThreads; ++i)
            adders.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                m_config->AddRecentFile(files[static_cast<size_t>(i)], false);
            });
        for (std::thread& t : adders) t.join();
        std::vector<std::string> stored = Stored();
        std::sort(stored.begin(), stored.begin() + kThreads);
        std::vector<std::string> want;
        for (const auto& f : files) want.push_back(WStringToString(f));
        std::sort(want.begin(), want.end());
        ASSERT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + kThreads), want)
            << "round " << round;
    }
}

TEST_F(RecentFiles, DeletedFilesLeaveThePageList) {
    const std::wstring a = Make("a b.stl"), b = Make("b.stl");
    m_config->AddRecentFile(a, false);
    m_config->AddRecentFile(b, false);
    fs::remove(WStringToString(a));
    std::string json;
    m_config->GetRecentFilesJSON(json);
    cJSON* array = cJSON_Parse(json.c_str());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(cJSON_GetArraySize(array), 1);
    EXPECT_EQ(std::string(cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetArrayItem(array, 0), "path"))),
              UrlEncode(WStringToString(b)));
    cJSON_Delete(array);
    EXPECT_EQ(Stored(), (std::vector<std::string>{WStringToString(b), "", "", "", ""}));
}

TEST(SplitByDelimiter, Pieces) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(CPrintConfig::SplitByDelimiter(L"a:b:", L':'), (V{L"a", L"b"}));
    EXPECT_EQ(CPrintConfig::SplitByDelimiter(L":a::b", L':'), (V{L"", L"a", L"", L"b"}));
    EXPECT_EQ(CPrintConfig::SplitByDelimiter(L"", L':'), V{});
}

class QrCode : public PrintConfigFixture {};

std::string ZbarRead(const fs::path& picture) {
    const std::string command = "zbarimg --quiet --raw '" + picture.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(QrCode, SavedPictureDecodesToTheDeviceText) {
    const fs::path path = m_root.path() / "code.png";
    platform::ScriptedPanels panels;
    panels.saveAnswers.push_back(StringToWString(path.string()));
    QRCodeManger::qrCodeSNnumber("A1234", "ZQ430");
    ASSERT_TRUE(fs::exists(path));
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[3] = {};
    in.read(reinterpret_cast<char*>(magic), 3);
    EXPECT_EQ(magic[0], 0xFF);  // JPEG bytes whatever the extension
    EXPECT_EQ(magic[1], 0xD8);
    const std::string text = QRCodeManger::QRCodeText("A1234", "ZQ430");
    EXPECT_EQ(text, "{\n\t\"TYPE\":\t\"SN\",\n\t\"SN\":\t\"A1234\",\n\t\"DEVICE\":\t\"ZQ430\"\n}");
    const fs::path jpeg = m_root.path() / "code.jpg";
    fs::copy_file(path, jpeg);
    EXPECT_EQ(ZbarRead(jpeg), text);
    ASSERT_EQ(panels.saveRequests.size(), 1u);
    EXPECT_EQ(panels.saveRequests[0].message, L"SAVE QRCode");
    EXPECT_EQ(panels.saveRequests[0].prompt, std::optional<std::wstring>(L"SAVE"));
    EXPECT_FALSE(panels.saveRequests[0].accessoryImage.empty());  // the picture as preview
    EXPECT_EQ(panels.saveRequests[0].allowedFileTypes, (std::vector<std::wstring>{L"jpg", L"png"}));
    EXPECT_EQ(Calls(), (std::vector<zq::test::PageCall>{{"SYNC.lockAll", {"1"}}, {"SYNC.lockAll", {"0"}}}));
}

TEST_F(QrCode, CancelledPanelWritesNothingAndUnlocks) {
    platform::ScriptedPanels panels;
    QRCodeManger::qrCodeSNnumber("", "ZQ430");
    EXPECT_EQ(Calls().back(), (zq::test::PageCall{"SYNC.lockAll", {"0"}}));
    const cv::Mat picture =
        QRCodeGenerator::qrImageForString(QRCodeManger::QRCodeText("", "x"), 800, nullptr, 0.2);
    EXPECT_EQ(picture.rows, 800);
    EXPECT_EQ(picture.cols, 800);
}

TEST(InstallationId, DiskSerialThenMachineId) {
    zq::test::TempDataRoot root;
    const fs::path base = root.path();
    EXPECT_EQ(GetInstallationId(base.string()), 0u);  // nothing at all: no exit, just 0
    fs::create_directories(base / "etc");
    std::ofstream(base / "etc" / "machine-id") << "0123abcd\n";
    EXPECT_EQ(GetInstallationId(base.string()), 0x30313233u);
    fs::create_directories(base / "sys" / "block" / "sda" / "device");
    std::ofstream(base / "sys" / "block" / "sda" / "device" / "serial") << " ab cd 99\n";
    EXPECT_EQ(GetInstallationId(base.string()), 0x61626364u);
    EXPECT_EQ(InstallationIdOfText("ab"), 0x61620000u);
}

}  // namespace
