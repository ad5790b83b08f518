#pragma once
// The real program started under an X server of its own (Xvfb) for one window test: its data root and resource
// folder are the test's, its test hook writes the report file the test reads, and it is
// killed with its whole process group when the test ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

// The test's own X server (Xvfb), started before the program: the server takes the first free
// display number itself and writes it back (-displayfd), so tests can run side by side.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe for the X server";
            return;
        }
        std::vector<std::string> argv = {ZQ_TEST_XVFB, "-displayfd", "3", "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, fds[1], 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = posix_spawn(&m_pid, cargv[0], &files, &attributes, cargv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ::close(fds[1]);
        if (spawned != 0) {
            m_pid = -1;
            ::close(fds[0]);
            ADD_FAILURE() << "the X server did not start: " << spawned;
            return;
        }
        // The number comes as a line once the server listens; the pipe closes if it ends.
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            ADD_FAILURE() << "the X server gave no display number";
        else
            m_display = ":" + number;
    }
    ~XServer() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<number>"; empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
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
        if (m_captureStandardError) std::cerr << StandardErrorText();
        // Whatever the test looked at, a sanitizer report of the program fails it.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_root, error)) {
            if (entry.path().filename().string().rfind(kReportName, 0) != 0) continue;
            std::ifstream in(entry.path());
            ADD_FAILURE() << "sanitizer report of the program:\n" << in.rdbuf();
        }
    }

    // The program's standard error goes to a file of the data root from the next launch on;
    // what it held is passed on to the test's own standard error at the end.
    void CaptureStandardError() { m_captureStandardError = true; }
    std::filesystem::path StandardErrorFile() const { return m_root / "program-stderr.txt"; }
    std::string StandardErrorText() const {
        std::ifstream in(StandardErrorFile());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The X server the program was last launched on (":<number>"); empty before a launch.
    std::string Display() const { return m_server ? m_server->Display() : std::string(); }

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
            // The sanitizers' options are the program's own, set below.
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0) continue;
            // A setting of the test's replaces the inherited one (getenv finds the first).
            const std::string name = entry.substr(0, entry.find('=') + 1);
            const bool replaced = std::any_of(settings.begin(), settings.end(),
                                              [&name](const std::string& s) { return s.rfind(name, 0) == 0; });
            if (!replaced && entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("ZQSTUDIO_", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("ZQSTUDIO_DATA_ROOT=" + m_root.string());
        env.push_back("XDG_CONFIG_HOME=" + (m_root / "config").string());
        if (!resources.empty()) env.push_back("ZQSTUDIO_RESOURCE_FOLDER=" + resources);
        env.push_back("ZQSTUDIO_TEST_REPORT=" + m_report.string());
        env.insert(env.end(), settings.begin(), settings.end());
        env.push_back("LP_NUM_THREADS=2");
        // The page's painting on the processor: on Xvfb's software GL the web process's GPU
        // painting thread now and then crashed inside the driver (swrast_dri.so).
        env.push_back("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1");
        env.push_back("NO_AT_BRIDGE=1");
        env.push_back("GDK_BACKEND=x11");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
        m_server.reset();
        m_server = std::make_unique<XServer>();
        ASSERT_FALSE(m_server->Display().empty());
        env.push_back("DISPLAY=" + m_server->Display());
        std::vector<std::string> argv = {m_program};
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
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        if (m_captureStandardError)
            posix_spawn_file_actions_addopen(&files, 2, StandardErrorFile().c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawn(&m_child, cargv[0], &files, &attributes, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        ASSERT_EQ(spawned, 0);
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
    bool m_captureStandardError = false;
    // Ends after the destructor has killed and reaped the program.
    std::unique_ptr<XServer> m_server;
};

}  // namespace zq::test
