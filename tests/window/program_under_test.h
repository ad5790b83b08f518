#pragma once
// The real program started under xvfb-run for one window test: its data root and resource
// folder are the test's, its test hook writes the report file the test reads, and it is
// killed with its whole process group when the test ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zq::test {

// The whole file; empty when there is none.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The helpers every driver script uses (`drive`), put in front of each page script a test writes.
inline std::string DriverHelpers() {
    const std::string text = FileText(ZQ_TEST_DRIVER_HELPERS);
    if (text.empty()) ADD_FAILURE() << "no driver helpers at " << ZQ_TEST_DRIVER_HELPERS;
    return text;
}

// Writes a test's page script to `path`: the helpers, then `prefix` (the test's choices, such
// as "var ROAD = {...};"), then the driver file. Returns the path the program is given.
inline std::string WriteDriverScript(const std::filesystem::path& path, const std::string& prefix,
                                     const std::filesystem::path& driver) {
    const std::string text = FileText(driver);
    if (text.empty()) ADD_FAILURE() << "no driver script at " << driver;
    std::ofstream(path) << DriverHelpers() << prefix << "\n" << text;
    return path.string();
}

// An X display number that no other window test on this machine holds, so that tests can run
// side by side: each keeps a lock on its number's file while its program runs, and a number
// whose X server is still alive is passed over. (xvfb-run's own pick, -a, lets two tests that
// start at once take the same number.)
class DisplayNumber {
public:
    DisplayNumber() {
        for (int n = kFirst; n < kFirst + kCount; ++n) {
            const std::string path = "/tmp/zq-window-display-" + std::to_string(n) + ".lock";
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !ServerAlive(n)) {
                m_fd = fd;
                m_number = n;
                return;
            }
            ::close(fd);
        }
        ADD_FAILURE() << "no free X display number from " << kFirst;
    }
    ~DisplayNumber() {
        if (m_fd >= 0) ::close(m_fd);
    }
    DisplayNumber(const DisplayNumber&) = delete;
    DisplayNumber& operator=(const DisplayNumber&) = delete;

    int Value() const { return m_number; }

private:
    static constexpr int kFirst = 150;
    static constexpr int kCount = 400;

    // An X server's lock file names its process; a stale one (its server killed) is taken
    // over by the next server that starts on the number.
    static bool ServerAlive(int n) {
        std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
        if (!lock) return false;
        long pid = 0;
        if (!(lock >> pid) || pid <= 0) return true;
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }

    int m_fd = -1;
    int m_number = 0;
};

class ProgramUnderTest {
public:
    ProgramUnderTest(std::filesystem::path root, std::filesystem::path report)
        : m_root(std::move(root)), m_report(std::move(report)) {}
    ~ProgramUnderTest() {
        if (m_child > 0) {
            kill(-m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        // Whatever the test looked at, a sanitizer report of the program fails it.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_root, error)) {
            if (entry.path().filename().string().rfind(kReportName, 0) != 0) continue;
            std::ifstream in(entry.path());
            ADD_FAILURE() << "sanitizer report of the program:\n" << in.rdbuf();
        }
    }

    // Another program file than the build's (an unpacked package's).
    void SetProgram(std::string program) { m_program = std::move(program); }

    // Starts the program with the given resource folder (empty: the program finds its own),
    // arguments and further ZQSTUDIO_ settings ("NAME=value"); the caller's DISPLAY and
    // ZQSTUDIO_ settings are not passed on.
    void Launch(const std::string& resources, const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            // The thread sanitizer's reports go into the data root, where the end of the test
            // finds them (its halt alone may come after the test's last look, at exit).
            if (entry.rfind("TSAN_OPTIONS=", 0) == 0) entry += ":log_path=" + (m_root / kReportName).string();
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("ZQSTUDIO_", 0) != 0) env.push_back(entry);
        }
        env.push_back("ZQSTUDIO_DATA_ROOT=" + m_root.string());
        env.push_back("XDG_CONFIG_HOME=" + (m_root / "config").string());
        if (!resources.empty()) env.push_back("ZQSTUDIO_RESOURCE_FOLDER=" + resources);
        env.push_back("ZQSTUDIO_TEST_REPORT=" + m_report.string());
        env.insert(env.end(), settings.begin(), settings.end());
        env.push_back("LP_NUM_THREADS=2");
        env.push_back("NO_AT_BRIDGE=1");
        env.push_back("GDK_BACKEND=x11");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
        m_display = std::make_unique<DisplayNumber>();
        std::vector<std::string> argv = {ZQ_TEST_XVFB_RUN, "-n", std::to_string(m_display->Value()), "-s",
                                         "-screen 0 1280x800x24 -nolisten tcp", m_program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        ASSERT_EQ(posix_spawn(&m_child, cargv[0], nullptr, &attributes, cargv.data(), cenv.data()), 0);
        posix_spawnattr_destroy(&attributes);
    }

    std::vector<std::string> ReportLines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_report);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool HasLine(const std::string& line) const {
        for (const auto& l : ReportLines())
            if (l == line) return true;
        return false;
    }

    // The first report line that starts with `prefix`; empty when there is none.
    std::string FirstLineStarting(const std::string& prefix) const {
        for (const auto& line : ReportLines())
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }
    // The whole report, a line each.
    std::string ReportText() const {
        std::string text;
        for (const auto& line : ReportLines()) text += line + "\n";
        return text;
    }
    bool HasLineStarting(const std::string& prefix) const {
        for (const auto& line : ReportLines())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // The first line that starts with one of the prefixes, waited for (`tick` runs on every
    // poll); empty after the time-out or when the program ended.
    std::string WaitForLine(const std::vector<std::string>& prefixes,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20),
                            const std::function<void()>& tick = {}) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (tick) tick();
            for (const auto& line : ReportLines())
                for (const auto& prefix : prefixes)
                    if (line.rfind(prefix, 0) == 0) return line;
            int status = 0;
            if (m_child > 0 && waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                ADD_FAILURE() << "the program ended early, status " << status;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // Closes the window as the desktop does (SIGTERM to the program) and returns the exit
    // status of the run; -1 when it did not end in time.
    int CloseAndWait() {
        const std::string pidLine = WaitForLine({"pid "});
        if (pidLine.empty()) return -1;
        kill(std::stoi(pidLine.substr(4)), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    static constexpr const char* kReportName = "sanitizer-report";
    std::filesystem::path m_root, m_report;
    std::string m_program = ZQ_TEST_PROGRAM;
    pid_t m_child = -1;
    // Held until the destructor has killed and reaped the program with its X server.
    std::unique_ptr<DisplayNumber> m_display;
};

}  // namespace zq::test
