#pragma once
// A layout random source that answers from a script of draws, then from its seeded engine.

#include <deque>
#include <initializer_list>

#include "geometry/layout/layout_random.h"

class ScriptedRandom : public CLayoutRandom {
public:
    ScriptedRandom(std::initializer_list<int> draws) : m_draws(draws) {}
    int Next() override {
        ++m_count;
        if (m_draws.empty()) return CLayoutRandom::Next();
        const int value = m_draws.front();
        m_draws.pop_front();
        return value;
    }
    bool Exhausted() const { return m_draws.empty(); }
    int Count() const { return m_count; }

private:
    std::deque<int> m_draws;
    int m_count = 0;
};
