#include "common/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/error_code.h"
#include "common/text_conversions.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }

    std::wstring Path(const std::string& name) const { return (root_.path() / name).wstring(); }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(root_.path() / name, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const { return zq::test::ReadFileText(root_.path() / name); }

    zq::test::TempDataRoot root_;
};

TEST_F(FileHelpersTest, ExistenceFollowsLinksAndCountsFolders) {
    Put("f", "x");
    fs::create_directory(root_.path() / "d");
    fs::create_symlink(root_.path() / "f", root_.path() / "link");
    fs::create_symlink(root_.path() / "missing", root_.path() / "dangling");
    EXPECT_TRUE(IsFileExist(Path("f")));
    EXPECT_TRUE(IsFileExist(Path("d")));
    EXPECT_TRUE(IsFileExist(Path("link")));
    EXPECT_FALSE(IsFileExist(Path("dangling")));
    EXPECT_FALSE(IsFileExist(Path("none")));
    EXPECT_TRUE(IsFileReadWritable(Path("f")));
    EXPECT_FALSE(IsFileReadWritable(Path("none")));
}

TEST_F(FileHelpersTest, FileSizeAndItsFailureReport) {
    Put("five", "12345");
    std::int64_t size = -1;
    EXPECT_EQ(GetFileSize(Path("five"), size), 0);
    EXPECT_EQ(size, 5);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetFileSize(Path("none"), size), kErrFileStatus);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(echo.find("[!]error ===> [!]-3514[" + WStringToString(Path("none")) + "] (GetFileSize)"),
              std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), kErrFileStatus);
}

TEST_F(FileHelpersTest, CreateDirMakesParentsAndAcceptsWhatExists) {
    EXPECT_EQ(CreateDir(Path("a/b/c")), 0);
    EXPECT_TRUE(fs::is_directory(root_.path() / "a/b/c"));
    Put("a/b/c/keep", "k");
    EXPECT_EQ(CreateDir(Path("a/b/c")), 0);
    EXPECT_EQ(Get("a/b/c/keep"), "k");
    Put("file", "x");
    EXPECT_EQ(CreateDir(Path("file")), 0);  // an existing file counts as existing
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
}

TEST_F(FileHelpersTest, CreateDirBelowAFileFailsAndLogsThePath) {
    Put("file", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CreateDir(Path("file/sub")), kErrDirCreate);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(echo.find("[!]error ===> [!]-3506[" + WStringToString(Path("file/sub")) + "] (CreateDir)"),
              std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(3506)");
}

TEST_F(FileHelpersTest, CreateFileTruncates) {
    Put("t", "old");
    EXPECT_EQ(CreateFile(WStringToString(Path("t"))), 0);
    EXPECT_EQ(fs::file_size(root_.path() / "t"), 0u);
    EXPECT_EQ(CreateFile(WStringToString(Path("no/such/t"))), kErrFileCreate);
}

struct WriteCase {
    const char* name;
    std::string before;  // "\x01" = no file
    std::wstring text;
    bool overwrite;
    std::string after;
};

class WriteStringToFileCases : public FileHelpersTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteStringToFileCases, Bytes) {
    const WriteCase& c = GetParam();
    if (c.before != "\x01") Put("w", c.before);
    EXPECT_EQ(WriteStringToFile(Path("w"), c.text, c.overwrite), 0);
    EXPECT_EQ(Get("w"), c.after);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(FileHelpers, WriteStringToFileCases,
                         ::testing::Values(WriteCase{"EmptyOverwriteTruncates", "old", L"", true, ""},
                                           WriteCase{"AppendAddsLineFeed", "old\n", L"a", false, "old\na\n"},
                                           WriteCase{"AppendCreates", "\x01", L"x", false, "x\n"},
                                           WriteCase{"EmptyAppendWritesNothing", "old", L"", false, "old"},
                                           WriteCase{"Utf8", "\x01", L"\u00E9\u4E2D", true,
                                                     "\xC3\xA9\xE4\xB8\xAD\n"},
                                           WriteCase{"CrLfKept", "\x01", L"line\r\n", true, "line\r\n\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileHelpersTest, WriteStringToFileFailuresAreReturnedNotReported) {
    EXPECT_EQ(WriteStringToFile(Path("no/such/file"), L"x", true), kErrFileOpenForWrite);
    const std::wstring bad(1, static_cast<wchar_t>(0xDFFF));
    EXPECT_EQ(WriteStringToFile(Path("w"), bad, true), kErrFileWrite);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
}

TEST_F(FileHelpersTest, ConcurrentWritersNeverInterleaveInsideALine) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::wstring line(2000, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < 50; ++i) WriteStringToFile(Path("shared"), line, false);
        });
    for (auto& thread : threads) thread.join();
    std::ifstream in(root_.path() / "shared");
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        ASSERT_EQ(line.size(), 2000u);
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    EXPECT_EQ(lines, 200);
}

TEST_F(FileHelpersTest, WriteFileJoinsLinesAndLeavesFileAloneForEmptyList) {
    Put("w", "old");
    EXPECT_EQ(WriteFile(Path("w"), {}, true), 0);
    EXPECT_EQ(Get("w"), "old");
    EXPECT_EQ(WriteFile(Path("none"), {}, true), 0);
    EXPECT_FALSE(fs::exists(root_.path() / "none"));
    EXPECT_EQ(WriteFile(Path("w"), {L"a", L"", L"\u00E9"}, true), 0);
    EXPECT_EQ(Get("w"), "a\n\n\xC3\xA9\n");
    EXPECT_EQ(WriteFile(Path("w"), {L"b"}, false), 0);
    EXPECT_EQ(Get("w"), "a\n\n\xC3\xA9\nb\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteFile(Path("no/such"), {L"x"}, true), kErrFileOpenForWrite);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("] (WriteFile)"), std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), kErrFileOpenForWrite);
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> wide;
    std::vector<std::string> narrow;
};

class ReadFileCases : public FileHelpersTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFileCases, BothForms) {
    const ReadCase& c = GetParam();
    Put("r", c.bytes);
    std::vector<std::wstring> wide = {L"cleared"};
    EXPECT_EQ(ReadFileToString(Path("r"), wide), 0);
    EXPECT_EQ(wide, c.wide);
    std::vector<std::string> narrow = {"kept"};
    EXPECT_EQ(ReadFileToString(Path("r"), narrow), 0);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.narrow.begin(), c.narrow.end());
    EXPECT_EQ(narrow, expected);
}

INSTANTIATE_TEST_SUITE_P(FileHelpers, ReadFileCases,
                         ::testing::Values(ReadCase{"Empty", "", {}, {}},
                                           ReadCase{"OneByte", "x", {L"x"}, {"x"}},
                                           ReadCase{"TwoLineFeeds", "\n\n", {L"", L""}, {"", ""}},
                                           ReadCase{"CrLf", "a\r\nb\r\n", {L"a", L"b"}, {"a\r", "b\r"}},
                                           ReadCase{"LastLineWithoutLf", "a\nb", {L"a", L"b"}, {"a", "b"}},
                                           ReadCase{"CrCutsWideLine", "a\rb\n", {L"a"}, {"a\rb"}},
                                           ReadCase{"InvalidUtf8GivesEmptyWideEntry",
                                                    "\xFF\n\xC3\xA9\n",
                                                    {L"", L"\u00E9"},
                                                    {"\xFF", "\xC3\xA9"}},
                                           ReadCase{"LongLine",
                                                    std::string(200000, 'q') + "\n",
                                                    {std::wstring(200000, L'q')},
                                                    {std::string(200000, 'q')}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileHelpersTest, ReadFailuresAreReported) {
    std::vector<std::wstring> wide = {L"x"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadFileToString(Path("none"), wide), kErrFileOpenForRead);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("(ReadFileToString)"), std::string::npos);
    EXPECT_TRUE(wide.empty());
    std::vector<std::string> narrow = {"x"};
    EXPECT_EQ(ReadFileToString(Path("none"), narrow), kErrFileOpenForRead);
    EXPECT_EQ(narrow, std::vector<std::string>{"x"});
    std::string data = "x";
    EXPECT_EQ(LoadBinaryResource(WStringToString(Path("none")), data), kErrResourceOpen);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(3), L"(3510.3511.3511)");
}

TEST_F(FileHelpersTest, LoadBinaryResourceReadsEveryByte) {
    const std::string bytes("\0\x01\xFF\r\n\x1A tail", 10);
    Put("bin", bytes);
    std::string data;
    EXPECT_EQ(LoadBinaryResource(WStringToString(Path("bin")), data), 0);
    EXPECT_EQ(data, bytes);
}

struct MimeCase {
    std::wstring path;
    std::string type;
};
class MimeTypes : public ::testing::TestWithParam<MimeCase> {};
TEST_P(MimeTypes, ByFirstContainedExtension) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetMimeType(GetParam().path), GetParam().type);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(echo.find("error:GetMimeType: " + WStringToString(GetParam().path)) != std::string::npos,
              GetParam().type.empty());
}
INSTANTIATE_TEST_SUITE_P(FileHelpers, MimeTypes,
                         ::testing::Values(MimeCase{L"scheme2/index.html", "text/html"},
                                           MimeCase{L"a/b.json", "text/json"},
                                           MimeCase{L"a/b.jsx", "application/x-javascript"},
                                           MimeCase{L"a/b.js", "application/x-javascript"},
                                           MimeCase{L"s.css", "text/css"}, MimeCase{L"s.less", "text/css"},
                                           MimeCase{L"p.bmp", "image/bmp"}, MimeCase{L"p.png", "image/png"},
                                           MimeCase{L"p.jpg", "image/jpeg"}, MimeCase{L"p.gif", "image/gif"},
                                           MimeCase{L"d.pdf", "application/pdf"},
                                           MimeCase{L"x.html.png", "text/html"}, MimeCase{L"i.svg", ""}));

TEST_F(FileHelpersTest, WaitConditionSecondsWakesOrTimesOut) {
    WaitCondition wait;
    EXPECT_EQ(WaitConditionSeconds(0, wait), kWaitTimedOut);
    std::atomic<bool> woken{false};
    std::thread signaller([&] {
        while (!woken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> lock(wait.mutex);
            wait.condition.notify_all();
        }
    });
    EXPECT_EQ(WaitConditionSeconds(5, wait), 0);
    woken = true;
    signaller.join();
}

TEST_F(FileHelpersTest, OsVersionNamesTheKernel) {
    EXPECT_NE(GetOSVersionString().find(L"Linux"), std::wstring::npos);
}

}  // namespace
