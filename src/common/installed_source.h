#pragma once
// How a lower folder reaches an object of a folder above it: through an interface of its
// own, handed out by a function the upper folder installs at start-up. Null until then.

#include <atomic>

template <class Interface>
class InstalledSource {
public:
    using Source = Interface* (*)();

    void Install(Source source) { m_source.store(source); }
    Interface* Get() const {
        const Source source = m_source.load();
        return source != nullptr ? source() : nullptr;
    }

private:
    std::atomic<Source> m_source{nullptr};
};
