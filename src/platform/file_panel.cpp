#include "platform/file_panel.h"

#include <mutex>

namespace platform {
namespace {

struct PanelState {
    std::mutex mutex;
    PanelRunner runner;
};

PanelState& State() {
    static auto* state = new PanelState();
    return *state;
}

PanelRunner CurrentRunner() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().runner;
}

template <class T>
std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) return std::nullopt;
    std::optional<T> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

std::optional<std::vector<std::wstring>> RunOpenPanel(const OpenPanelRequest& request) {
    PanelRunner runner = CurrentRunner();
    return runner.open ? runner.open(request) : std::nullopt;
}

std::optional<std::wstring> RunSavePanel(const SavePanelRequest& request) {
    PanelRunner runner = CurrentRunner();
    return runner.save ? runner.save(request) : std::nullopt;
}

void SetPanelRunner(PanelRunner runner) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().runner = std::move(runner);
}

ScriptedPanels::ScriptedPanels() {
    SetPanelRunner({[this](const OpenPanelRequest& request) {
                        openRequests.push_back(request);
                        return Next(openAnswers);
                    },
                    [this](const SavePanelRequest& request) {
                        saveRequests.push_back(request);
                        return Next(saveAnswers);
                    }});
}

ScriptedPanels::~ScriptedPanels() {
    SetPanelRunner({});
}

}  // namespace platform
