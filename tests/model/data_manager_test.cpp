// The model registry: ownership on Add, Remove, Delete and Clear, and id order.

#include <gtest/gtest.h>

#include <vector>

#include "model/data_manager.h"
#include "model/model.h"
#include "model/t_model.h"

namespace {

// Records its destruction.
class Tracked : public Obersverable {
public:
    // The record is borrowed, not owned. Tests declare it before the registry so that it still
    // exists when the registry's destructor destroys the remaining objects.
    explicit Tracked(std::vector<int>* destroyed, int tag) : m_destroyed(destroyed), m_tag(tag) {}
    ~Tracked() override { m_destroyed->push_back(m_tag); }
    void Notify() override {}

private:
    std::vector<int>* m_destroyed;
    int m_tag;
};

TEST(DataManager, KeepsTheFirstObjectOfADuplicateId) {
    std::vector<int> destroyed;
    DataManager registry;
    auto* a = new Tracked(&destroyed, 1);
    // Lives on the stack, so the registry must refuse it under the taken id: owning it would mean
    // deleting an object that was never allocated with new.
    Tracked b(&destroyed, 2);
    registry.Add(7, a);
    registry.Add(7, &b);
    EXPECT_EQ(registry.Find(7), a);
    EXPECT_EQ(registry.m_pModels->size(), 1u);
    registry.Delete(7);
    // Read while b is still alive, so the record shows only what the registry destroyed.
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(registry.Find(7), nullptr);
}

TEST(DataManager, RemoveHandsTheObjectBack) {
    std::vector<int> destroyed;
    Tracked a(&destroyed, 1);
    {
        DataManager registry;
        registry.Add(7, &a);
        registry.Remove(7);
        EXPECT_EQ(registry.Find(7), nullptr);
        // Removing an id that is no longer there must do nothing.
        registry.Remove(7);
    }
    EXPECT_TRUE(destroyed.empty());
}

// The object handed back stays alive and owned by the caller: a Remove that destroyed it (or
// a later Clear that still reached it) shows in the record, not only as a crash.
TEST(DataManager, RemovedObjectIsNeitherDestroyedNorClearedLater) {
    std::vector<int> destroyed;
    auto* a = new Tracked(&destroyed, 1);
    {
        DataManager registry;
        registry.Add(7, a);
        registry.Add(8, new Tracked(&destroyed, 2));
        registry.Remove(7);
        EXPECT_TRUE(destroyed.empty());
        EXPECT_EQ(registry.Find(7), nullptr);
        EXPECT_EQ(registry.m_pModels->count(7), 0u);
        EXPECT_EQ(registry.m_pModels->size(), 1u);
        registry.Clear();
        EXPECT_EQ(destroyed, std::vector<int>{2});
    }
    EXPECT_EQ(destroyed, std::vector<int>{2});
    // After Remove the test is the owner again and has to free the object itself.
    delete a;
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
}

TEST(DataManager, DeleteOfAnAbsentOrNullEntryChangesNothing) {
    DataManager registry;
    registry.Delete(3);
    registry.Add(4, nullptr);
    registry.Delete(4);
    // Delete leaves an entry with a null pointer in the map instead of erasing it; only Clear
    // takes it out.
    EXPECT_EQ(registry.m_pModels->count(4), 1u);
    registry.Clear();
    registry.Clear();
    EXPECT_TRUE(registry.m_pModels->empty());
}

TEST(DataManager, ClearDestroysEachObjectOnceInAscendingIdOrder) {
    std::vector<int> destroyed;
    {
        DataManager registry;
        // Added out of order, with each tag equal to its id, so the record shows directly that
        // destruction follows the ids and not the order of adding.
        registry.Add(5, new Tracked(&destroyed, 5));
        registry.Add(2, new Tracked(&destroyed, 2));
        registry.Add(9, new Tracked(&destroyed, 9));
        std::vector<std::uint32_t> walk;
        for (const auto& entry : *registry.m_pModels) walk.push_back(entry.first);
        EXPECT_EQ(walk, (std::vector<std::uint32_t>{2, 5, 9}));
        registry.Clear();
        EXPECT_EQ(destroyed, (std::vector<int>{2, 5, 9}));
        // The registry can be used again after Clear, and what it holds at the end of the scope is
        // destroyed by its destructor.
        registry.Add(1, new Tracked(&destroyed, 1));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 5, 9, 1}));
}

TEST(DataManager, FindsSceneModelsUnderTheirOwnIds) {
    DataManager registry;
    std::vector<TModel*> models;
    for (int i = 0; i < 4; ++i) {
        models.push_back(new TModel());
        // Relies on each TModel having its own m_nId: with a repeated id Add would keep the
        // earlier model and the Find below would return the wrong one.
        registry.Add(models.back()->m_nId, models.back());
    }
    for (TModel* m : models) EXPECT_EQ(registry.Find(m->m_nId), m);
    registry.Delete(models[1]->m_nId);
    EXPECT_EQ(registry.m_pModels->size(), 3u);
    // Repeated calls give the same shared registry, which is separate from the local one used
    // above.
    EXPECT_EQ(DataManager::instance(), DataManager::instance());
}

}  // namespace
