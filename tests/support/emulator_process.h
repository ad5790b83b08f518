#pragma once
// The printer emulator program (zq-printer-emulator) run as a process of its own, as a person
// starts it: its standard output comes to the test through a pipe, line by line; it is killed
// when the test ends without having stopped it.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zq::test {

class EmulatorProcess {
public:
    EmulatorProcess() = default;
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    // Starts `program` with `arguments`; false when it cannot run.
    bool Start(const std::string& program, const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        if (spawned != 0) m_pid = -1;
        return spawned == 0;
    }

    // Reads its output up to a line that starts with `prefix` (true), or to its end or a
    // silence of `hangMs`, which only ends a test that hangs (false).
    bool WaitForLine(const std::string& prefix, int hangMs = 60000) {
        for (;;) {
            for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
                const std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                m_output += line + "\n";
                if (line.rfind(prefix, 0) == 0) return true;
            }
            pollfd ready = {m_out, POLLIN, 0};
            if (poll(&ready, 1, hangMs) <= 0) return false;
            char buffer[512];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_pending.append(buffer, static_cast<size_t>(n));
        }
    }

    // Sends `signal` (0: none) and waits for the end; the exit status, or -1 when it did not
    // exit by itself.
    int End(int signal) {
        if (m_pid <= 0) return -1;
        if (signal != 0) kill(m_pid, signal);
        int status = 0;
        const pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The lines read so far.
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::string m_output;
};

}  // namespace zq::test
