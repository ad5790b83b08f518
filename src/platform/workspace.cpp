/*
 * Hands a URL or path to an installed opener or, when none is set, to an xdg-open child process
 * that it waits for; a mutex guards the opener.
 */
#include "platform/workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

extern char** environ;

namespace platform {
namespace {

struct OpenerState {
    std::mutex mutex;
    std::function<bool(const std::string&)> opener;
};

OpenerState& State() {
    // Never deleted, so the opener can still be used while static objects are destroyed at exit.
    static auto* state = new OpenerState();
    return *state;
}

bool SpawnXdgOpen(const std::string& target) {
    char program[] = "xdg-open";
    std::string argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands over to the handler and ends; reap it so no zombie stays.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OpenWithDefaultHandler(const std::string& urlOrPath) {
    // The copy is called after the lock is released, so an opener may itself call
    // SetDefaultHandlerOpener without a deadlock.
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        opener = State().opener;
    }
    return opener ? opener(urlOrPath) : SpawnXdgOpen(urlOrPath);
}

void SetDefaultHandlerOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().opener = std::move(opener);
}

}  // namespace platform
