#pragma once
// The real program under xvfb-run for the window tests: its page set and data root are the
// test's, its desktop opener records instead of launching, and the test reads what the page
// and the program report (one line per event) and what the X server shows.

#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_data_root.h"

extern char** environ;

namespace zq::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A 40 mm cube standing on the plate, as an ASCII STL.
inline void WriteCube(const fs::path& path) {
    const float s = 40;
    const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ofstream out(path);
    out << "solid cube\n";
    for (const auto& f : faces) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int i : f) out << "   vertex " << v[i][0] << " " << v[i][1] << " " << v[i][2] << "\n";
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid cube\n";
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_report = m_root.path() / "report.txt";
        m_shot = m_root.path() / "shot.png";
        m_model = m_root.path() / "cube.stl";
        WriteCube(m_model);
        fs::create_directories(m_root.path() / "config");
    }

    void TearDown() override {
        if (m_child > 0) {
            kill(-m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }

    // The program under xvfb-run with the test's data root and a resource folder (the test
    // page set by default) and any further environment entries.
    void Launch(const std::vector<std::string>& arguments,
                const std::string& resources = ZQ_TEST_WINDOW_RESOURCES,
                const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("ZQSTUDIO_", 0) != 0) env.push_back(entry);
        }
        env.push_back("ZQSTUDIO_DATA_ROOT=" + m_root.path().string());
        env.push_back("XDG_CONFIG_HOME=" + (m_root.path() / "config").string());
        env.push_back("ZQSTUDIO_RESOURCE_FOLDER=" + resources);
        env.push_back("ZQSTUDIO_TEST_REPORT=" + m_report.string());
        env.push_back("ZQSTUDIO_TEST_SCREENSHOT=" + m_shot.string());
        env.push_back("LP_NUM_THREADS=2");
        env.push_back("NO_AT_BRIDGE=1");
        env.push_back("GDK_BACKEND=x11");
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1");
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<std::string> argv = {ZQ_TEST_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                                         ZQ_TEST_PROGRAM};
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

    // The first line that starts with `prefix`, waited for; empty after the time-out.
    std::string WaitForLine(const std::string& prefix, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& line : ReportLines())
                if (line.rfind(prefix, 0) == 0) return line;
            int status = 0;
            if (m_child > 0 && waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                ADD_FAILURE() << "the program ended early, status " << status;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    // Closes the window as the desktop does (SIGTERM to the program) and returns the exit
    // status of the run; -1 when it did not end in time.
    int CloseAndWait() {
        const std::string pidLine = WaitForLine("pid ");
        if (pidLine.empty()) return -1;
        kill(std::stoi(pidLine.substr(4)), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

    zq::test::TempDataRoot m_root;
    fs::path m_report, m_shot, m_model;
    pid_t m_child = -1;
};

struct Rgb {
    int r, g, b;
};

class Screenshot {
public:
    explicit Screenshot(const fs::path& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Screenshot() { cairo_surface_destroy(m_surface); }
    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    Rgb at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
    }

private:
    cairo_surface_t* m_surface;
};

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace zq::test
