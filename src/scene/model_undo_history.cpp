/*
 * Stores undo records and hands them back, by model or by whole step. Records are pushed at the
 * front, so the back carries the oldest step number and the front the newest; both pops read the
 * number there and take out the records that share it. The initial records live in a map of their
 * own, which Clear leaves alone.
 */
#include "scene/model_undo_history.h"

#include <algorithm>
#include <set>

void ModelUndoHistory::Clear() {
    m_steps.clear();
    m_counter = 0;
}

// emplace leaves an existing record as it is, so the first state put for an id stays until
// SetInitial overwrites it or the model is erased.
void ModelUndoHistory::PutInitial(const ModelUndoStep& record) {
    m_initial.emplace(record.id, record);
}

void ModelUndoHistory::SetInitial(const ModelUndoStep& record) {
    m_initial[record.id] = record;
}

bool ModelUndoHistory::GetInitial(int id, ModelUndoStep& out) const {
    const auto it = m_initial.find(id);
    if (it == m_initial.end()) return false;
    out = it->second;
    return true;
}

void ModelUndoHistory::EraseListRecords(int id) {
    m_steps.remove_if([id](const ModelUndoStep& r) { return r.id == id; });
}

void ModelUndoHistory::EraseModel(int id) {
    EraseListRecords(id);
    // With steps 1 to 3 kept, erasing the model that alone had step 3 sets the counter back to 2;
    // with no records left it becomes 0.
    int highest = 0;
    for (const ModelUndoStep& r : m_steps) highest = std::max(highest, r.step);
    m_counter = highest;
    m_initial.erase(id);
}

void ModelUndoHistory::EraseModelKeepKind3(int id) {
    m_steps.remove_if([id](const ModelUndoStep& r) { return r.id == id && r.kind != BS_MERGE; });
    m_initial.erase(id);
}

bool ModelUndoHistory::TakeRecord(int id, ModelUndoStep& out) {
    const auto it =
        std::find_if(m_steps.begin(), m_steps.end(), [id](const ModelUndoStep& r) { return r.id == id; });
    if (it == m_steps.end()) return false;
    out = *it;
    m_steps.erase(it);
    return true;
}

std::vector<ModelUndoStep> ModelUndoHistory::PopGroup(int step) {
    std::vector<ModelUndoStep> group;
    for (auto it = m_steps.begin(); it != m_steps.end();) {
        if (it->step == step) {
            group.push_back(*it);
            it = m_steps.erase(it);
        } else {
            ++it;
        }
    }
    --m_counter;
    return group;
}

std::vector<ModelUndoStep> ModelUndoHistory::PopOldestStep() {
    if (m_steps.empty()) return {};
    return PopGroup(m_steps.back().step);
}

std::vector<ModelUndoStep> ModelUndoHistory::PopNewestStep() {
    if (m_steps.empty()) return {};
    return PopGroup(m_steps.front().step);
}

void ModelUndoHistory::RenumberDown() {
    for (ModelUndoStep& r : m_steps) --r.step;
}

int ModelUndoHistory::GroupCount() const {
    std::set<int> steps;
    for (const ModelUndoStep& r : m_steps) steps.insert(r.step);
    return static_cast<int>(steps.size());
}
