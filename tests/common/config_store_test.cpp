/*
 * Checks the configuration store against a real file in a temporary data root: values go into a
 * JSON tree in memory, are saved, and the file text is compared byte for byte. The tree, the error
 * chain and the memory of reported states belong to the process, so the fixture resets them around
 * the tests. A test that starts from a given file puts it on disk and then calls ReadConfigFile,
 * which is what loads it into the tree. The later tests damage the file, block its folder, limit
 * its size or save from several threads, and check that no stored data is lost.
 */
#include "common/config_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/log.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        // Some states are logged just once per process run. Without this, a line reported by an
        // earlier test would be missing from the log that a later one searches.
        ForgetReportedStates();
        folder_ = root_.path() / "Vornhelm";
        file_ = folder_ / "printerconfig";
        logFileWasEnabled_ = LogFileEnabled.load();
    }
    void TearDown() override {
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        // A test may turn the log file off; the next tests of the process get it as it was.
        LogFileEnabled = logFileWasEnabled_;
    }

    std::string FileText() const { return zq::test::ReadFileText(file_); }
    // Replaces the file behind the store's back; the tree keeps its old content until
    // ReadConfigFile. The temporary stream closes at the end of its statement, so the text is on
    // disk on return.
    void PutFile(const std::string& text) {
        fs::create_directories(folder_);
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    }
    // Entries of the maker folder other than the log's folder.
    long EntriesBesideTheLog() const {
        // Adds 1 for each name other than "Log": the saved file alone gives 1, a forgotten
        // temporary file would make it 2.
        long n = 0;
        for (const auto& e : fs::directory_iterator(folder_)) n += e.path().filename() != "Log";
        return n;
    }
    // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
    // returns one. A failed read is recorded and the test goes on.
    std::string Value(const std::string& section, const std::string& key) {
        std::string v;
        EXPECT_EQ(ReadConfigValue(section, key, v), 0) << section << "/" << key;
        return v;
    }

    zq::test::TempDataRoot root_;
    fs::path folder_, file_;
    bool logFileWasEnabled_ = true;
};

TEST_F(ConfigStoreTest, FirstStartWithoutFile) {
    // The preset text shows that a failed ReadConfigValue empties its output, unlike
    // ReadConfigItem, which leaves it alone.
    std::string v = "stale";
    ::testing::internal::CaptureStderr();
    // A fresh install has no file yet: an ordinary state, not an error.
    EXPECT_EQ(ReadConfigFile(), -207);
    EXPECT_EQ(ReadConfigValue("Global", "Language", v), -205);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[!]error"), std::string::npos) << log;
    EXPECT_NE(log.find("(ReadConfigFile)"), std::string::npos) << log;
    EXPECT_EQ(v, "");
    EXPECT_NE(log.find("[i]info ===> [!]-205[root:Global] (ReadConfigValue)"), std::string::npos) << log;

    EXPECT_EQ(WriteConfigValue("Global", "Language", "3", true), 0);
    EXPECT_EQ(FileText(), "{\"Global\":{\"Language\":\"3\"}}\n");
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by the user only";
    EXPECT_EQ(EntriesBesideTheLog(), 1) << "no temporary file is left behind";
}

TEST_F(ConfigStoreTest, MissingKeyInPresentSection) {
    ASSERT_EQ(WriteConfigValue("Global", "Color", "color-one", false), 0);
    std::string v;
    ::testing::internal::CaptureStderr();
    // A key not written yet is the normal case on a fresh install, read again and again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadConfigValue("Global", "AutoLogin", v), -206);
    EXPECT_EQ(ReadConfigValue("Global", "Language", v), -206);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string line = "[i]info ===> [!]-206[root:Global key:AutoLogin] (ReadConfigValue)";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // Searching again from one character past the first hit finds a second copy if there is one;
    // three reads of the same key must log one line.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "once: " << log;
    EXPECT_NE(log.find("[root:Global key:Language] (ReadConfigValue)"), std::string::npos) << log;
    EXPECT_EQ(log.find("[!]error"), std::string::npos) << log;
    // The log line is held back on repeats but the error code is not: three reads of AutoLogin and
    // one of Language leave four entries.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(206.206.206.206)");
}

TEST_F(ConfigStoreTest, NamesIgnoreLetterCase) {
    ASSERT_EQ(WriteConfigValue("Global", "Language", "3", true), 0);
    EXPECT_EQ(Value("global", "language"), "3");
    EXPECT_EQ(Value("GLOBAL", "LANGUAGE"), "3");
    ASSERT_EQ(WriteConfigValue("GLOBAL", "LANGUAGE", "4", true), 0);
    // The section keeps the spelling it was created with, while the key takes the spelling of the
    // latest write.
    EXPECT_EQ(FileText(), "{\"Global\":{\"LANGUAGE\":\"4\"}}\n") << "one section, the key replaced";
}

TEST_F(ConfigStoreTest, RewrittenKeyMovesToTheEnd) {
    ASSERT_EQ(WriteConfigValue("Global", "A", "1", false), 0);
    ASSERT_EQ(WriteConfigValue("Global", "B", "2", false), 0);
    ASSERT_EQ(WriteConfigValue("Printer123", "PrinterName", "Desk", false), 0);
    ASSERT_EQ(WriteConfigValue("Global", "A", "3", true), 0);
    // A rewrite removes the key and appends it again: A, B becomes B, A with the new value. The
    // section itself stays in its place before Printer123.
    EXPECT_EQ(FileText(),
              "{\"Global\":{\"B\":\"2\",\"A\":\"3\"},\"Printer123\":{\"PrinterName\":\"Desk\"}}\n");
}

TEST_F(ConfigStoreTest, UnsavedChangeReachesTheFileWithTheNextSave) {
    ASSERT_EQ(WriteConfigValue("Global", "P0", "x", true), 0);
    ASSERT_EQ(WriteConfigValue("Global", "P1", "y", false), 0);
    EXPECT_EQ(Value("Global", "P1"), "y");
    EXPECT_EQ(FileText(), "{\"Global\":{\"P0\":\"x\"}}\n");
    // Deleting a key saves the whole tree, so P1, so far only in memory, reaches the file along
    // with the removal.
    DeleteConfigKey("Global", "P0");
    EXPECT_EQ(FileText(), "{\"Global\":{\"P1\":\"y\"}}\n");
}

TEST_F(ConfigStoreTest, FormattedFileReadsLikeCompactAndSavesCompact) {
    PutFile("{\n\t\"Global\": {\n\t\t\"Language\": \"6\",\r\n\t\t\"UserName\": \"m\xC3\xBCller\"\n\t}\n}\n");
    ASSERT_EQ(ReadConfigFile(), 0);
    EXPECT_EQ(Value("Global", "Language"), "6");
    EXPECT_EQ(Value("Global", "UserName"), "m\xC3\xBCller");
    ASSERT_EQ(WriteConfigFile(), 0);
    EXPECT_EQ(FileText(), "{\"Global\":{\"Language\":\"6\",\"UserName\":\"m\xC3\xBCller\"}}\n");
}

TEST_F(ConfigStoreTest, CompactFileRoundTripsByteForByte) {
    // The unquoted 3 and the nested array check that values other than texts survive a load and
    // save unchanged.
    const std::string text =
        "{\"Global\":{\"Language\":\"1\",\"PrinterList_Custom\":[{\"sn\":\"A1\",\"name\":\"n\",\"type\":3}]},"
        "\"Printer0001\":{\"PrintParam\":\"00FF\"}}\n";
    PutFile(text);
    ASSERT_EQ(ReadConfigFile(), 0);
    ASSERT_EQ(WriteConfigFile(), 0);
    EXPECT_EQ(FileText(), text);
}

TEST_F(ConfigStoreTest, UnparsableFileIsMovedAsideNotDeleted) {
    // Kept in memory only, so that its absence further down shows the failed read cleared the
    // tree.
    ASSERT_EQ(WriteConfigValue("Global", "Keep", "old", false), 0);
    PutFile("\n\n\n");
    EXPECT_EQ(ReadConfigFile(), -202);
    EXPECT_FALSE(fs::exists(file_));
    std::ifstream aside(folder_ / "printerconfig.broken", std::ios::binary);
    ASSERT_TRUE(aside.good());
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "\n\n\n");
    std::string v;
    EXPECT_EQ(ReadConfigValue("Global", "Keep", v), -205) << "the tree is emptied";

    PutFile("{\"Global\":{\"a\":");
    EXPECT_EQ(ReadConfigFile(), -202);
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -202);
}

// A file that parses but holds no object of sections (an array, a text, a number) cannot
// take keys: saving on top of it would drop every key written afterwards.
TEST_F(ConfigStoreTest, FileWithoutTopLevelObjectIsMovedAside) {
    for (const std::string text : {"[1,2]\n", "\"Global\"\n", "5\n", "null\n"}) {
        SCOPED_TRACE(text);
        PutFile(text);
        EXPECT_EQ(ReadConfigFile(), -202);
        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(zq::test::ReadFileText(folder_ / "printerconfig.broken"), text);
        ASSERT_EQ(WriteConfigValue("Global", "Language", "3", true), 0);
        EXPECT_EQ(FileText(), "{\"Global\":{\"Language\":\"3\"}}\n");
        EXPECT_EQ(Value("Global", "Language"), "3");
        fs::remove(folder_ / "printerconfig.broken");
    }
}

// A section member that is no object cannot hold keys; a write must not report success for
// a key that the next save silently leaves out.
TEST_F(ConfigStoreTest, WriteIntoSectionThatIsNoObjectMakesTheSection) {
    PutFile("{\"Global\":\"x\",\"Other\":{\"k\":\"v\"}}\n");
    ASSERT_EQ(ReadConfigFile(), 0);
    ASSERT_EQ(WriteConfigValue("global", "Language", "3", true), 0);
    EXPECT_EQ(Value("Global", "Language"), "3");
    // The text member is dropped and a new section is appended after Other, spelled as in the
    // write, hence "global" in lower case.
    EXPECT_EQ(FileText(), "{\"Other\":{\"k\":\"v\"},\"global\":{\"Language\":\"3\"}}\n");

    PutFile("{\"Global\":[1]}\n");
    ASSERT_EQ(ReadConfigFile(), 0);
    cJSON* list = cJSON_CreateArray();
    // WriteConfigItem takes no save flag: the file is expected to be up to date right after the
    // call.
    ASSERT_EQ(WriteConfigItem("Global", "NotifyID", list), 0);
    cJSON_Delete(list);
    EXPECT_EQ(FileText(), "{\"Global\":{\"NotifyID\":[]}}\n");
}

TEST_F(ConfigStoreTest, EmptyFileIsKeptAndTreeUnchanged) {
    ASSERT_EQ(WriteConfigValue("Global", "Keep", "yes", false), 0);
    PutFile("");
    // Zero bytes count as nothing to load (-201) and leave file and tree alone, whereas three line
    // breaks give -202 and empty both.
    EXPECT_EQ(ReadConfigFile(), -201);
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_EQ(Value("Global", "Keep"), "yes");
}

TEST_F(ConfigStoreTest, UnwritableFileIsMovedAside) {
    PutFile("{\"Global\":{}}\n");
    // Moving the file aside still works afterwards, because a rename needs write permission on the
    // folder, not on the file.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (::geteuid() != 0) {
        EXPECT_EQ(ReadConfigFile(), -208);
    } else {
        // Root may write any file: read it as an unprivileged user in a child process.
        fs::permissions(root_.path(), fs::perms::all);
        // The child must be able to enter the folder and rename inside it once it has given up
        // root.
        fs::permissions(folder_, fs::perms::all);
        if (fs::exists(folder_ / "Log")) fs::permissions(folder_ / "Log", fs::perms::all);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, since a process that has given up root may no longer change
            // it. Exit code 2 keeps a failed switch apart from a wrong result, which is 1.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            // _exit skips the exit handlers and stream buffers copied from the parent, which would
            // otherwise run or be written twice.
            _exit(ReadConfigFile() == -208 ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(zq::test::ReadFileText(folder_ / "printerconfig.broken"), "{\"Global\":{}}\n")
        << "kept, not deleted";
}

TEST_F(ConfigStoreTest, FailedSaveLeavesTheOldFileWhole) {
    ASSERT_EQ(WriteConfigValue("Global", "Language", "2", true), 0);
    const std::string before = FileText();
    // Makes the next save far larger than the limit set below, while the file already on disk has
    // just 28 bytes and stays under it.
    ASSERT_EQ(WriteConfigValue("Global", "Banner", std::string(4096, 'b'), false), 0);

    // A full disk, as far as this process can tell: writes beyond 64 bytes fail.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    // The default action of SIGXFSZ ends the process; with the signal ignored, the oversized write
    // simply fails and the store can report it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not raise a lowered hard limit.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit also applies to anything else this
    // process writes and must be lifted before an assertion can print or return.
    const int result = WriteConfigFile();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(result, -3502);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(EntriesBesideTheLog(), 1);
}

TEST_F(ConfigStoreTest, SaveIntoBlockedFolderFails) {
    // The log file lives in the maker folder too: keep it from making the folder again.
    LogFileEnabled = false;
    fs::remove_all(folder_);
    // A plain file now holds the folder's name, so neither the folder nor a file in it can be
    // created.
    std::ofstream(folder_) << "a file where the folder should be";
    EXPECT_EQ(WriteConfigValue("Global", "A", "1", true), -3501);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(2), L"(3501.3501)")
        << "reported by the save and the writer";
}

TEST_F(ConfigStoreTest, ItemIsStoredAsACopy) {
    cJSON* list = cJSON_Parse(R"([{"sn":"S1","name":"One","type":1},{"sn":"S2","name":"Two","type":2}])");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(WriteConfigItem("Global", "PrinterList_Custom", list), 0);
    char* expected = cJSON_PrintUnformatted(list);
    const std::string expectedText = expected;
    cJSON_free(expected);
    cJSON_Delete(list);  // the caller keeps ownership of its own value

    std::string text;
    ASSERT_EQ(ReadConfigItem("global", "printerlist_custom", text), 0);
    // The item is read back as formatted text, so it is parsed and printed compactly again before
    // it is compared with the original.
    EXPECT_NE(text.find('\n'), std::string::npos) << "formatted print";
    cJSON* back = cJSON_Parse(text.c_str());
    ASSERT_NE(back, nullptr);
    char* backText = cJSON_PrintUnformatted(back);
    EXPECT_EQ(backText, expectedText);
    cJSON_free(backText);
    cJSON_Delete(back);
    EXPECT_EQ(FileText(), "{\"Global\":{\"PrinterList_Custom\":" + expectedText + "}}\n");
}

TEST_F(ConfigStoreTest, MissingItemKeepsTheOutputText) {
    std::string text = "unchanged";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfigItem("Global", "NotifyID", text), -204);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "unchanged");
    EXPECT_NE(log.find("[root:Global; key:NotifyID] (ReadConfigItem)"), std::string::npos) << log;
}

TEST_F(ConfigStoreTest, DeleteKeyAndSection) {
    DeleteConfigKey("Global", "UserPW");
    EXPECT_FALSE(fs::exists(file_)) << "an absent key neither logs nor saves";

    ASSERT_EQ(WriteConfigValue("Global", "UserPW", "pw", false), 0);
    ASSERT_EQ(WriteConfigValue("Global", "UserName", "u", false), 0);
    ASSERT_EQ(WriteConfigValue("Printer7", "PrinterName", "p", false), 0);
    ::testing::internal::CaptureStderr();
    DeleteConfigKey("global", "userpw");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DeleteConfigKeyglobaluserpw"), std::string::npos) << log;
    // Printer7 was written without saving and is here because the deletion saved the whole tree.
    EXPECT_EQ(FileText(), "{\"Global\":{\"UserName\":\"u\"},\"Printer7\":{\"PrinterName\":\"p\"}}\n");

    DeleteConfigSection("PRINTER7");
    EXPECT_EQ(FileText(), "{\"Global\":{\"UserName\":\"u\"}}\n");
}

TEST_F(ConfigStoreTest, ConcurrentSavesKeepEveryKey) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value, as the loop goes on changing it while the threads run.
        // The names K0_0 to K3_9 give 40 different keys.
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                WriteConfigValue("Global", "K" + std::to_string(t) + "_" + std::to_string(i), "v", true);
        });
    }
    for (auto& th : threads) th.join();
    // Emptying the tree first makes the keys come from the file. A save that wrote an older state
    // over a newer one would show as a missing key.
    ResetConfigTree();
    ASSERT_EQ(ReadConfigFile(), 0);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Value("Global", "K" + std::to_string(t) + "_" + std::to_string(i)), "v");
}

}  // namespace
