#pragma once
// The scene's undo history: groups of step records (one group per user action, all its
// records sharing one step number), newest first, at most 20 groups; beside them one
// initial-state record per model for the reset to the start.

#include <list>
#include <map>
#include <string>
#include <vector>

enum UndoStepKind : int {
    BS_ADD = 1,
    BS_DELETE = 2,
    BS_MERGE = 3,
    BS_TRANSFORM = 4,
    BS_BASIC = 5,
    BS_INIT = 6,
};

// Groups the history keeps; the next group drops the oldest.
inline constexpr int kUndoGroupLimit = 20;

struct ModelUndoStep {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int kind = 0;
    unsigned char mirrored = 0;
    int id = 0;
    float volume = 0.0f;
    float area = 0.0f;
    int step = 0;
    int colour = 0;
    float primitive[4] = {0, 0, 0, 0};
    std::wstring text;
    int unit = 1;
};

class ModelUndoHistory {
public:
    void Push(const ModelUndoStep& record) { m_steps.push_front(record); }
    void Clear();
    void PutInitial(const ModelUndoStep& record);
    void SetInitial(const ModelUndoStep& record);
    bool GetInitial(int id, ModelUndoStep& out) const;
    void EraseModel(int id);
    void EraseModelKeepKind3(int id);
    void EraseListRecords(int id);
    bool TakeRecord(int id, ModelUndoStep& out);
    std::vector<ModelUndoStep> PopOldestStep();
    std::vector<ModelUndoStep> PopNewestStep();
    // Numbers of the kept groups fall by one (after the oldest group was dropped), so that
    // the new group's number is not one a kept group already carries.
    void RenumberDown();

    int StepCounter() const { return m_counter; }
    void SetStepCounter(int value) { m_counter = value; }
    void AdvanceStep() { ++m_counter; }
    bool Empty() const { return m_steps.empty(); }
    const std::list<ModelUndoStep>& Steps() const { return m_steps; }
    int GroupCount() const;

private:
    std::vector<ModelUndoStep> PopGroup(int step);

    int m_counter = 0;
    std::list<ModelUndoStep> m_steps;  // newest first
    std::map<int, ModelUndoStep> m_initial;
};
