/*
 * Keeps pointers to scene objects in one heap-allocated map from construction to destruction, with
 * Clear emptying it before the map itself goes.
 */
#include "model/data_manager.h"

#include "model/model.h"

DataManager::DataManager() : m_pModels(new std::map<std::uint32_t, Obersverable*>()) {}

DataManager::~DataManager() {
    Clear();
    delete m_pModels;
}

void DataManager::Add(std::uint32_t id, Obersverable* object) {
    m_pModels->emplace(id, object);
}

void DataManager::Remove(std::uint32_t id) {
    m_pModels->erase(id);
}

void DataManager::Delete(std::uint32_t id) {
    auto it = m_pModels->find(id);
    // An id registered with a null object stays registered here.
    if (it == m_pModels->end() || it->second == nullptr) return;
    delete it->second;
    m_pModels->erase(it);
}

Obersverable* DataManager::Find(std::uint32_t id) const {
    auto it = m_pModels->find(id);
    return it == m_pModels->end() ? nullptr : it->second;
}

void DataManager::Clear() {
    for (auto& entry : *m_pModels) {
        delete entry.second;
        // Entries stay in the map until the loop ends, so a destroyed one must read as null.
        entry.second = nullptr;
    }
    m_pModels->clear();
}
