#pragma once
// DataManager: the process-wide registry of scene models by id. What is registered belongs
// to the registry: Delete and Clear destroy it, Remove hands it back to the caller.
//
// No lock: the scene manager serialises its uses from the main thread and its workers;
// only the creation of the instance is thread-safe.

#include <cstdint>
#include <map>

#include "common/once_singleton.h"

class Obersverable;

class DataManager : public OnceSingleton<DataManager> {
public:
    ~DataManager() override;

    // Takes the object unless the id is registered already (then the caller keeps it).
    void Add(std::uint32_t id, Obersverable* object);
    // Forgets the id without destroying its object.
    void Remove(std::uint32_t id);
    // Destroys a registered non-null object and forgets the id.
    void Delete(std::uint32_t id);
    Obersverable* Find(std::uint32_t id) const;
    // Destroys every registered object in ascending id order, then empties the map.
    void Clear();

    // Ascending ids; the scene manager and the view walk it directly.
    std::map<std::uint32_t, Obersverable*>* m_pModels;

    // Registries of their own, for tests; the scene uses instance().
    DataManager();
};
