#pragma once
// The holder of a narrow interface a lower folder reads and an upper one provides: the
// provider is installed at start-up (the program's entry, the test environment) and lives
// as long as the process. Any thread may ask for it.

#include <atomic>

#include "platform/zq_assert.h"

template <class Interface>
class InstalledValues {
public:
    // nullptr puts back the stand-in (or nothing, when there is none). Not owned.
    void Install(Interface* provider) { m_provider.store(provider, std::memory_order_release); }

    // The installed provider, else the stand-in; asking with neither is a fault of the
    // start-up order.
    Interface& Get(const char* name) const {
        Interface* provider = m_provider.load(std::memory_order_acquire);
        if (provider == nullptr) provider = m_standIn;
        ZQ_ASSERT_NAMED(name, provider != nullptr);
        return *provider;
    }

    explicit constexpr InstalledValues(Interface* standIn = nullptr) : m_standIn(standIn) {}

private:
    std::atomic<Interface*> m_provider{nullptr};
    Interface* const m_standIn;
};
