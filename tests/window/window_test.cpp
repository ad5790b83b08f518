// The real program under xvfb-run: the page's bridge calls, the model drawn under the page,
// and the frames and schemes kept out.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "model/reader_test_support.h"
#include "shell/single_instance.h"
#include "window_fixture.h"

namespace {

using namespace zq::test;

TEST_F(WindowTest, PageRepliesArriveAndTheModelIsDrawnUnderThePage) {
    Launch({m_model.string()});
    EXPECT_FALSE(WaitForLine("title reply:").empty());
    EXPECT_TRUE(HasLine("title reply:en"));
    const std::string shot = WaitForLine("screenshot ");
    ASSERT_FALSE(shot.empty());
    const Shot place = ParseShot(shot);
    ASSERT_TRUE(place.ok);
    const int x = place.x, y = place.y, width = place.width, height = place.height;
    Screenshot picture(m_shot);
    ASSERT_TRUE(picture.ok());
    // The page's bar (opaque, the top 60 pixels) shows its own colour over the 3D view.
    EXPECT_TRUE(Near(picture.at(x + width / 2, y + 30), {0x33, 0x66, 0xcc}, 2));
    // Below it the page is transparent: the 3D view shows the model somewhere in the view.
    int modelPixels = 0;
    for (int py = y + 70; py < y + height; py += 2)
        for (int px = x; px < x + width; px += 2) modelPixels += ModelColoured(picture.at(px, py)) ? 1 : 0;
    EXPECT_GT(modelPixels, 2000) << "no model colour under the page";
    // The model stands at the plate's centre, in the middle of the view.
    EXPECT_TRUE(ModelColoured(picture.at(x + width / 2, y + height * 2 / 3)));
    int barModelPixels = 0;
    for (int px = x; px < x + width; px += 2) barModelPixels += ModelColoured(picture.at(px, y + 30)) ? 1 : 0;
    EXPECT_EQ(barModelPixels, 0) << "the page's bar lies above the model";

    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_TRUE(HasLine("shutdown running-threads 0"));
}

TEST_F(WindowTest, OtherFramesAndOtherSchemesAreKeptOut) {
    Launch({});
    // The sandboxed frame (another origin) sees no script object, cannot reach the page's,
    // and its own post with a guessed token is refused.
    EXPECT_FALSE(WaitForLine("title frame:").empty());
    EXPECT_TRUE(HasLine("title frame:undefined,blocked,posted"));
    EXPECT_TRUE(HasLine("refused wrong token"));
    EXPECT_FALSE(WaitForLine("title opened").empty());
    EXPECT_FALSE(WaitForLine("external https://example.invalid/page").empty());
    EXPECT_FALSE(WaitForLine("title loads:").empty());
    EXPECT_TRUE(HasLine("title loads:refused,refused"));
    EXPECT_EQ(CloseAndWait(), 0);
    for (const auto& line : ReportLines()) {
        EXPECT_NE(line, "title leak:evil");
        if (line.rfind("external ", 0) == 0) {
            EXPECT_EQ(line, "external https://example.invalid/page");
        }
    }
}

TEST_F(WindowTest, AProgramStartedWhileOneRunsHandsItsFileToTheRunningOne) {
    Launch({});
    ASSERT_FALSE(WaitForLine("title reply:").empty());
    // The second program needs no display: it hands the model over before it opens any.
    const std::string root = m_root.path().string();
    setenv("ZQSTUDIO_DATA_ROOT", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root.path() / "config").c_str(), 1);
    setenv("ZQSTUDIO_RESOURCE_FOLDER", ZQ_TEST_WINDOW_RESOURCES, 1);
    unsetenv("DISPLAY");
    const int status = RunProgram({ZQ_TEST_PROGRAM, m_model.string()});
    unsetenv("ZQSTUDIO_DATA_ROOT");
    unsetenv("ZQSTUDIO_RESOURCE_FOLDER");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(WaitForLine("handover files 1 urls 0").empty());
    EXPECT_EQ(CloseAndWait(), 0);
}

// The page's own measure of each bridge call's round trip, from "title ping:<n>:<ms>".
struct Ping {
    int seq = 0;
    int ms = 0;
};

std::vector<Ping> Pings(const std::vector<std::string>& lines) {
    std::vector<Ping> pings;
    for (const std::string& line : lines) {
        Ping p;
        if (std::sscanf(line.c_str(), "title ping:%d:%d", &p.seq, &p.ms) == 2) pings.push_back(p);
    }
    return pings;
}

// A process of the same user that opens the running program's hand-over socket and sends one
// byte every 150 ms, never a whole record: the window goes on answering its page, and the
// program cuts the client off once the record's time is up.
TEST_F(WindowTest, ATricklingHandOverClientLeavesTheWindowAnswering) {
    const fs::path script = m_root.path() / "ping.js";
    std::ofstream(script) << R"JS((function () {
  'use strict';
  var seq = 0;
  function ping() {
    var start = performance.now();
    zq.call('async_get_language', {}, function () {
      seq += 1;
      document.title = 'ping:' + seq + ':' + Math.round(performance.now() - start);
      setTimeout(ping, 30);
    }, function (code) { document.title = 'ping-failed:' + code; });
  }
  ping();
})();
)JS";
    Launch({}, ZQ_TEST_PACKAGE_PAGE_RESOURCES, {"ZQSTUDIO_TEST_PAGE_SCRIPT=" + script.string()});
    ASSERT_FALSE(WaitForLine("title ping:").empty());

    const std::string socketPath = SingleInstance::ChannelPathFor(m_root.path().string()) + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const int before = Pings(ReportLines()).back().seq;

    // Three times the program's deadline for a whole record; each pause is far below it.
    bool cutOff = false;
    const std::string record = "f" + m_model.string();
    for (int i = 0; i < 40 && !cutOff; ++i) {
        const char byte = record[static_cast<size_t>(i) % record.size()];
        cutOff = send(client, &byte, 1, MSG_NOSIGNAL) != 1;
        if (!cutOff) std::this_thread::sleep_for(150ms);
    }
    close(client);
    EXPECT_TRUE(cutOff) << "the trickling client was never cut off";

    // The pings sent while the client trickled: none waited for the client's record. A window
    // that read the record itself would hold a call for the whole 2 s read limit; half of that
    // leaves room for a loaded machine under the sanitizers.
    const int wanted = before + 20;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limit && !HasLine("title ping-failed")) {
        const auto pings = Pings(ReportLines());
        if (pings.back().seq >= wanted) break;
        std::this_thread::sleep_for(50ms);
    }
    int seen = 0;
    for (const Ping& p : Pings(ReportLines())) {
        if (p.seq <= before || p.seq > wanted) continue;
        ++seen;
        EXPECT_LT(p.ms, 1000) << "bridge call " << p.seq << " waited";
    }
    EXPECT_GT(seen, 5);
    EXPECT_FALSE(HasLine("handover files 1 urls 0"));
    EXPECT_EQ(CloseAndWait(), 0);
}

// The page processes (WebKit's web processes) among the descendants of `program`.
std::vector<pid_t> PageProcessesOf(pid_t program) {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read from its last ')'.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        const pid_t pid = std::stoi(name);
        parents[pid] = parent;
        names[pid] = line.substr(open + 1, close - open - 1);
    }
    std::vector<pid_t> pages;
    for (const auto& [pid, name] : names) {
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
            if (up != program) continue;
            pages.push_back(pid);
            break;
        }
    }
    return pages;
}

// The page's process ends under the program (killed, as a crash ends it): the window loads
// the page again and the new page's bridge answers as the first did.
TEST_F(WindowTest, APageWhoseProcessEndsIsLoadedAgainAndAnswers) {
    Launch({});
    ASSERT_FALSE(WaitForLine("title reply:").empty());
    const std::string pidLine = WaitForLine("pid ");
    ASSERT_FALSE(pidLine.empty());
    const std::vector<pid_t> pages = PageProcessesOf(std::stoi(pidLine.substr(4)));
    ASSERT_FALSE(pages.empty()) << "no page process under the program";
    for (const pid_t page : pages) ::kill(page, SIGKILL);

    EXPECT_FALSE(WaitForLine("page process crashed reloaded").empty()) << AllLines();
    const auto replies = [this] {
        int n = 0;
        for (const auto& line : ReportLines()) n += line == "title reply:en" ? 1 : 0;
        return n;
    };
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limit && replies() < 2) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(replies(), 2) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
}

// A start, a model drawn, and a close: GTK and GLib have nothing to complain about on
// standard error.
TEST_F(WindowTest, AStartAndACloseWriteNoCriticalWarning) {
    m_program.CaptureStandardError();
    Launch({m_model.string()});
    ASSERT_FALSE(WaitForLine("screenshot ").empty()) << AllLines();
    EXPECT_EQ(CloseAndWait(), 0);
    const std::string text = m_program.StandardErrorText();
    EXPECT_EQ(text.find("-CRITICAL"), std::string::npos) << text;
    EXPECT_EQ(text.find("WIDGET_REALIZED_FOR_EVENT"), std::string::npos) << text;
}

}  // namespace
