#pragma once
// Bottom-left skyline placement of rectangles into a strip of fixed width, shared by both
// families of layout genetic algorithms (one decodes in double, the other in single
// precision). The skyline is a left-to-right list of horizontal segments covering 0..W; a
// part rests at the lowest level it can reach, the leftmost of equal levels.

#include "geometry/vh_list.h"

template <class T>
struct CSkylineSegment {
    T x0;
    T x1;
    T height;
};

template <class T>
class CSkyline {
public:
    using Segment = CSkylineSegment<T>;
    using List = VH_CList<Segment, Segment&>;

    explicit CSkyline(T width) : m_width(width) { m_segments.AddTail(Segment{T(0), width, T(0)}); }

    // The lowest resting level of a part of width w and the left edge X there. Segments at
    // or above the best level are skipped; the walk ends at the first lower segment the part
    // would stick out of on the right.
    void FindLevel(T w, T& level, T& left) const {
        level = T(1e10);
        left = T(0);
        for (auto* node = m_segments.GetHeadPosition(); node != nullptr; node = node->pNext) {
            const Segment& s = node->data;
            if (!(s.height < level)) continue;
            if (s.x0 + w > m_width) break;
            T rest = s.height;
            for (auto* next = node->pNext; next != nullptr && next->data.x0 < s.x0 + w; next = next->pNext) {
                if (next->data.height > rest) rest = next->data.height;
            }
            if (rest < level) {
                level = rest;
                left = s.x0;
            }
        }
    }

    // Raises X..X + w to `top`. Neighbouring segments of equal height are not merged.
    void Raise(T left, T w, T top) {
        const T right = left + w;
        auto* node = m_segments.GetHeadPosition();
        while (node != nullptr) {
            Segment& s = node->data;
            auto* next = node->pNext;
            if (s.x1 <= left) {
                node = next;
                continue;
            }
            if (s.x0 >= right) break;
            if (s.x0 <= left) {
                if (right >= s.x1) {
                    s.x1 = left;
                    node = m_segments.InsertAfter(node, Segment{left, right, top})->pNext;
                    continue;
                }
                const Segment remainder{right, s.x1, s.height};
                s.x1 = left;
                auto* added = m_segments.InsertAfter(node, Segment{left, right, top});
                m_segments.InsertAfter(added, remainder);
                break;
            }
            if (s.x1 > right) {
                s.x0 = right;
            } else {
                m_segments.RemoveAt(node);
            }
            node = next;
        }
        for (auto* n = m_segments.GetHeadPosition(); n != nullptr;) {
            auto* next = n->pNext;
            if (n->data.x1 - n->data.x0 == T(0)) m_segments.RemoveAt(n);
            n = next;
        }
    }

    const List& Segments() const { return m_segments; }

private:
    T m_width;
    List m_segments;
};
