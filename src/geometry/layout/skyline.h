#pragma once
// Bottom-left skyline placement of rectangles into a strip of fixed width, shared by both
// families of layout genetic algorithms (one decodes in double, the other in single
// precision). The skyline is a left-to-right list of horizontal segments covering 0..W; a
// part rests at the lowest level it can reach, the leftmost of equal levels. The segments
// lie in one array (at most 2n + 1 of them), which the search walks far faster than a list.

#include <cstddef>
#include <vector>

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

    // `parts`: how many parts will be placed (each adds at most two segments).
    CSkyline(T width, std::size_t parts) : m_width(width) {
        m_segments.reserve(2 * parts + 1);
        m_segments.push_back(Segment{T(0), width, T(0)});
    }

    // The lowest resting level of a part of width w and the left edge X there. Segments at
    // or above the best level are skipped; the walk ends at the first lower segment the part
    // would stick out of on the right.
    void FindLevel(T w, T& level, T& left) const {
        level = T(1e10);
        left = T(0);
        const std::size_t count = m_segments.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Segment& s = m_segments[i];
            if (!(s.height < level)) continue;
            const T right = s.x0 + w;
            if (right > m_width) break;
            T rest = s.height;
            // Once the resting level reaches the best one this segment cannot win: stop early.
            for (std::size_t j = i + 1; j < count && m_segments[j].x0 < right && rest < level; ++j) {
                if (m_segments[j].height > rest) rest = m_segments[j].height;
            }
            if (rest < level) {
                level = rest;
                left = s.x0;
            }
        }
    }

    // Raises X..X + w to `top`. Neighbouring segments of equal height are not merged; a
    // segment cut down to no length is replaced in place rather than removed afterwards.
    void Raise(T left, T w, T top) {
        const T right = left + w;
        const Segment added{left, right, top};
        std::size_t i = 0;
        while (i < m_segments.size()) {
            Segment& s = m_segments[i];
            if (s.x1 <= left) {
                ++i;
                continue;
            }
            if (s.x0 >= right) break;
            const auto next = m_segments.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            if (s.x0 <= left) {
                const bool emptied = s.x0 == left;
                if (right >= s.x1) {
                    if (emptied) {
                        s = added;
                        i += 1;
                    } else {
                        s.x1 = left;
                        m_segments.insert(next, added);
                        i += 2;
                    }
                    continue;
                }
                const Segment remainder{right, s.x1, s.height};
                if (emptied) {
                    s = added;
                    m_segments.insert(next, remainder);
                } else {
                    s.x1 = left;
                    m_segments.insert(next, {added, remainder});
                }
                break;
            }
            if (s.x1 > right) {
                s.x0 = right;
                ++i;
            } else {
                m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Only a part of no width leaves a segment of no length behind.
        if (w == T(0)) std::erase_if(m_segments, [](const Segment& g) { return g.x1 - g.x0 == T(0); });
    }

    const std::vector<Segment>& Segments() const { return m_segments; }

private:
    T m_width;
    std::vector<Segment> m_segments;
};
