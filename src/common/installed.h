#pragma once
// How a lower folder reaches a service of a folder above it: through an interface of its
// own, installed by the upper folder at start-up (the program's entry, the test environment)
// and living as long as the process. Any thread may ask for it.

#include <atomic>

#include "platform/zq_assert.h"

template <class Interface>
class Installed {
public:
    // A function asked on every use instead of an object, so that the object may come into
    // being on first use.
    using Source = Interface* (*)();

    // `standIn` answers while nothing is installed (none when null). Not owned.
    explicit constexpr Installed(Interface* standIn = nullptr) : m_standIn(standIn) {}

    // nullptr puts back the stand-in. Not owned.
    void Install(Interface* object) {
        m_source.store(nullptr, std::memory_order_release);
        m_object.store(object, std::memory_order_release);
    }
    void InstallSource(Source source) {
        m_object.store(nullptr, std::memory_order_release);
        m_source.store(source, std::memory_order_release);
    }

    // What is installed, else the stand-in; null with neither.
    Interface* Find() const {
        Interface* found = nullptr;
        if (const Source source = m_source.load(std::memory_order_acquire)) found = source();
        if (found == nullptr) found = m_object.load(std::memory_order_acquire);
        return found != nullptr ? found : m_standIn;
    }

    // The same where asking with neither is a fault of the start-up order; `name` is the
    // asking function's, for the report.
    Interface& Get(const char* name) const {
        Interface* found = Find();
        ZQ_ASSERT_NAMED(name, found != nullptr);
        return *found;
    }

private:
    std::atomic<Source> m_source{nullptr};
    std::atomic<Interface*> m_object{nullptr};
    Interface* const m_standIn;
};
