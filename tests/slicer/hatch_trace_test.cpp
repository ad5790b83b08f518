// The trace of the offsetter against the trace it replaced, kept here as it was: linked
// lists, partners written into the lines, a reference copy of every line and
// every point removed from its line as it is passed. Both must give the same loops, point
// for point, on regular and on broken rasters. And the line storage the trace leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "geometry/mesh_builders.h"
#include "geometry/scan_intervals.h"
#include "slicer/hatch_offseter.h"
#include "offset_sections.h"

namespace {

using Node = CPoint2DList::CNode;

namespace listed {

CPoint2DList* LineAt(const CScanLineArray& lines, int count, int j) {
    if (j < 0 || j >= count || j >= lines.GetSize()) return nullptr;
    return lines[j];
}

Node* FindX(CPoint2DList* line, double x) {
    if (line == nullptr) return nullptr;
    for (Node* n = line->m_pNodeHead; n != nullptr; n = n->pNext) {
        if (n->data.x == x) return n;
    }
    return nullptr;
}

void RemoveX(CPoint2DList* line, double x) {
    if (Node* n = FindX(line, x)) line->RemoveAt(n);
}

int NextTraceStep(const std::vector<CPoint2DList>& refLines, int j, int dir, const CPoint2D& cur, CPoint2D& out) {
    const double a = cur.x;
    const double p = cur.y;
    const int count = static_cast<int>(refLines.size());
    const CPoint2DList* line = j >= 0 && j < count ? &refLines[j] : nullptr;
    const CPoint2DList* adj = j + dir >= 0 && j + dir < count ? &refLines[j + dir] : nullptr;
    if (p > a) {
        double c = -1e10;
        if (line != nullptr) {
            for (const Node* n = line->m_pNodeHead; n != nullptr && n->pNext != nullptr; n = n->pNext->pNext) {
                if (!(n->pNext->data.x < a)) break;
                c = n->pNext->data.x;
            }
        }
        if (adj == nullptr || adj->m_nCount == 0) return 2;
        for (const Node* q = adj->m_pNodeHead; q != nullptr; q = q->pNext) {
            if (q->data.x > q->data.y) continue;
            if (q->data.x > p) return 2;
            if (q->data.y >= a) {
                if (c >= q->data.x) return 3;
                out = q->data;
                return 1;
            }
        }
        return 2;
    }
    double c = 1e10;
    if (line != nullptr && line->m_pNodeTail != nullptr) {
        for (const Node* n = line->m_pNodeTail->pPrev; n != nullptr;
             n = n->pPrev != nullptr ? n->pPrev->pPrev : nullptr) {
            if (!(n->data.x > a)) break;
            c = n->data.x;
        }
    }
    if (adj == nullptr || adj->m_nCount == 0) return 12;
    for (const Node* q = adj->m_pNodeTail; q != nullptr; q = q->pPrev) {
        if (q->data.y > q->data.x) continue;
        if (p > q->data.x) return 12;
        if (a >= q->data.y) {
            if (q->data.x >= c) return 13;
            out = q->data;
            return 11;
        }
    }
    return 12;
}

void LinkPartners(CHatchOffseter& h) {
    for (int i = 0; i < h.count; ++i) {
        CPoint2DList* line = h.scanLines[i];
        if (line == nullptr) continue;
        CloseShortScanGaps(*line, 1e-12);
        for (Node* a = line->m_pNodeHead; a != nullptr && a->pNext != nullptr; a = a->pNext->pNext) {
            a->data.y = a->pNext->data.x;
            a->pNext->data.y = a->data.x;
        }
    }
}

void TraceContours(CHatchOffseter& h, CLayer& layer, double z, double tol) {
    const double s = h.step >= kMinScanStep ? h.step : kMinScanStep;
    const int count = h.count;
    CScanLineArray& scanLines = h.scanLines;
    LinkPartners(h);
    std::vector<CPoint2DList> refLines(static_cast<std::size_t>(count));
    int total = 0;
    for (int i = 0; i < count; ++i) {
        CPoint2DList* line = scanLines[i];
        if (line == nullptr) continue;
        refLines[i].AppendList(*line);
        total += line->m_nCount;
    }
    auto yOf = [&](int j) { return s * j + h.firstY; };

    for (int i = 0; i < count; ++i) {
        while (scanLines[i] != nullptr && scanLines[i]->m_nCount > 0) {
            const CPoint2D S = scanLines[i]->RemoveHead();
            const double x0 = S.x;
            auto* loop = new CLoop(0);
            loop->direction = 0;
            loop->height = z;
            loop->Closed = 1;
            CPoint2DList& L = loop->EnsurePoints();
            L.m_nBlockSize = 32;
            layer.AddLoop(loop);
            L.AddTail(CPoint2D(x0, yOf(i)));

            CPoint2D cur(S.x, S.y);
            int j = i;
            int dir = 1;
            bool finished = false;
            for (int guard = 2 * total + 8; !finished; --guard) {
                if (guard <= 0) {
                    L.AddTail(CPoint2D(L.GetHead()));
                    break;
                }
                CPoint2D found;
                int code = NextTraceStep(refLines, j, dir, cur, found);
                if (code == 12) {
                    if (j == i && cur.y == x0) {
                        L.AddTail(CPoint2D(x0, yOf(i)));
                        loop->Reverse();
                        break;
                    }
                    code = 2;
                }
                switch (code) {
                    case 1:
                    case 11:
                        cur = found;
                        j += dir;
                        RemoveX(LineAt(scanLines, count, j), cur.x);
                        L.AddTail(CPoint2D(cur.x, yOf(j)));
                        break;
                    case 2:
                        cur = CPoint2D(cur.y, cur.x);
                        dir = -dir;
                        RemoveX(LineAt(scanLines, count, j), cur.x);
                        L.AddTail(CPoint2D(cur.x, yOf(j)));
                        break;
                    case 3: {
                        CPoint2DList* here = LineAt(scanLines, count, j);
                        Node* n = here != nullptr ? here->m_pNodeTail : nullptr;
                        while (n != nullptr && !(n->data.x < cur.x)) n = n->pPrev;
                        if (n == nullptr || (j == i && n->data.x < x0)) {
                            L.AddTail(CPoint2D(L.GetHead()));
                            finished = true;
                            break;
                        }
                        cur = n->data;
                        here->RemoveAt(n);
                        dir = -dir;
                        L.AddTail(CPoint2D(cur.x, yOf(j)));
                        break;
                    }
                    default: {
                        CPoint2DList* here = LineAt(scanLines, count, j);
                        Node* n = here != nullptr ? here->m_pNodeHead : nullptr;
                        while (n != nullptr && !(n->data.x > cur.x)) n = n->pNext;
                        if (n == nullptr) {
                            L.AddTail(CPoint2D(L.GetHead()));
                            finished = true;
                            break;
                        }
                        cur = n->data;
                        here->RemoveAt(n);
                        dir = -dir;
                        L.AddTail(CPoint2D(cur.x, yOf(j)));
                        break;
                    }
                }
            }

            if (loop->GetPointCount() <= 4) {
                delete loop;
                layer.loops.RemoveTail();
            } else {
                loop->MergeCollinear(0.1);
                loop->tolerance = tol;
                loop->RemoveRedundantPoints();
            }
        }
        scanLines[i]->RemoveAll();
        scanLines[i] = nullptr;
    }
}

}  // namespace listed

// The loops of a layer with exact values.
std::string LoopsText(const CLayer& layer) {
    std::string out;
    char buf[96];
    for (const CLoop* loop : layer.loops) {
        std::snprintf(buf, sizeof buf, "loop %d %d %d %a %a\n", loop->direction, loop->Closed,
                      loop->GetPointCount(), loop->height, loop->tolerance);
        out += buf;
        if (loop->points == nullptr) continue;
        for (const CPoint2D& p : *loop->points) {
            std::snprintf(buf, sizeof buf, "%a %a\n", p.x, p.y);
            out += buf;
        }
    }
    return out;
}

// Traces `fill`'s lines both ways, each in an offsetter of its own, and compares.
void ExpectSameTrace(int n, double y0, double step, const std::vector<std::vector<CPoint2D>>& fill,
                     const std::string& what) {
    CHatchOffseter fast, plain;
    fast.InitScanLines(n, y0, step);
    plain.InitScanLines(n, y0, step);
    for (int i = 0; i < n && i < static_cast<int>(fill.size()); ++i) {
        for (const CPoint2D& p : fill[i]) {
            fast.scanLines[i]->AddTail(p);
            plain.scanLines[i]->AddTail(p);
        }
    }
    CLayer a, b;
    fast.TraceContours(a, 2.5, 0.02);
    listed::TraceContours(plain, b, 2.5, 0.02);
    EXPECT_EQ(LoopsText(a), LoopsText(b)) << what;
    for (int i = 0; i < n; ++i) ASSERT_EQ(fast.scanLines[i], nullptr) << what << " line " << i;
}

// Sorted intervals with touching and shared ends, gaps of zero, lines left empty and lines
// with one more region than their neighbours.
TEST(HatchTrace, RegularRastersTraceAsThePlainTraceDoes) {
    std::mt19937 rng(59);
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + static_cast<int>(rng() % 40);
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n; ++i) {
            if (rng() % 7 == 0) continue;
            const int pairs = static_cast<int>(rng() % 5);
            double x = static_cast<double>(rng() % 8) * 0.25;
            for (int k = 0; k < pairs; ++k) {
                const double a = x;
                const double b = a + 0.25 * static_cast<double>(1 + rng() % 12);
                fill[i].emplace_back(a, kScanStartFirst);
                fill[i].emplace_back(b, kScanEndFirst);
                // The next interval touches this one now and then.
                x = b + (rng() % 3 == 0 ? 0.0 : 0.25 * static_cast<double>(1 + rng() % 6));
            }
        }
        ExpectSameTrace(n, -1.3, 0.02 + 0.01 * (round % 9), fill, "round " + std::to_string(round));
    }
}

// A staircase of lines of one interval each (empty where the line holds none; now and then
// a second interval, left of it): the next line's interval meets this one's at a single x
// (its end at this start, its start at this end), overlaps it, lies apart from it or is the
// same.
std::vector<std::vector<std::pair<double, double>>> Staircase(std::mt19937& rng, int n) {
    std::vector<std::vector<std::pair<double, double>>> lines(n);
    double a = static_cast<double>(rng() % 8) * 0.25;
    double b = a + 0.25 * static_cast<double>(1 + rng() % 8);
    for (int i = 0; i < n; ++i) {
        const double width = 0.25 * static_cast<double>(1 + rng() % 6);
        switch (rng() % 9) {
            case 0:  // ends where this one starts
                b = a, a -= width;
                break;
            case 1:  // starts where this one ends
                a = b, b += width;
                break;
            case 2:  // apart
                a = b + 0.25, b = a + width;
                break;
            case 3:  // a line of two intervals, the second one left for the next line
                lines[i].emplace_back(a - width - 0.5, a - 0.5);
                break;
            case 4:  // none
                if (rng() % 3 == 0) continue;
                [[fallthrough]];
            case 5:  // the same
                break;
            default:  // overlapping, moved by a step or a hair
                a += (rng() % 2 == 0 ? 0.25 : 1e-9) * (static_cast<double>(rng() % 3) - 1.0);
                b += 0.25 * (static_cast<double>(rng() % 3) - 1.0);
                if (!(a < b)) b = a + width;
                break;
        }
        lines[i].emplace_back(a, b);
    }
    return lines;
}

std::vector<CPoint2D> LinePoints(const std::vector<std::pair<double, double>>& intervals) {
    std::vector<CPoint2D> points;
    for (const auto& [a, b] : intervals) {
        points.emplace_back(a, kScanStartFirst);
        points.emplace_back(b, kScanEndFirst);
    }
    return points;
}

// Lines of one interval, as most of a small region's are, in staircases: the walls the trace
// follows go up and down on both sides and come into runs of equal lines.
TEST(HatchTrace, StaircasesOfOneIntervalTraceAsThePlainTraceDoes) {
    std::mt19937 rng(47);
    for (int round = 0; round < 400; ++round) {
        const int n = 2 + static_cast<int>(rng() % 80);
        std::vector<std::vector<CPoint2D>> fill(n);
        const auto lines = Staircase(rng, n);
        for (int i = 0; i < n; ++i) fill[i] = LinePoints(lines[i]);
        ExpectSameTrace(n, 0.4, 0.02 + 0.01 * (round % 7), fill, "round " + std::to_string(round));
    }
}

// Staircases side by side, as several regions of a layer lie: lines of one count of
// intervals mostly, each wall at the same place of its line from line to line; most are
// copies of one staircase moved over, some of them a staircase of their own.
TEST(HatchTrace, StaircasesSideBySideTraceAsThePlainTraceDoes) {
    std::mt19937 rng(53);
    for (int round = 0; round < 300; ++round) {
        const int n = 2 + static_cast<int>(rng() % 80);
        const int copies = 2 + static_cast<int>(rng() % 4);
        std::vector<std::vector<std::pair<double, double>>> lines(n);
        const auto shared = Staircase(rng, n);
        double shift = 0.0;
        for (int c = 0; c < copies; ++c) {
            const auto own = rng() % 3 == 0 ? Staircase(rng, n) : shared;
            for (int i = 0; i < n; ++i) {
                for (const auto& [a, b] : own[i]) lines[i].emplace_back(a + shift, b + shift);
            }
            // Mostly far enough apart not to overlap.
            shift += 40.0 + (rng() % 2 == 0 ? 0.0 : 0.25 * static_cast<double>(rng() % 3));
        }
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n; ++i) {
            std::sort(lines[i].begin(), lines[i].end());
            fill[i] = LinePoints(lines[i]);
        }
        ExpectSameTrace(n, -0.2, 0.02 + 0.01 * (round % 5), fill, "round " + std::to_string(round));
    }
}

// Walls: runs of lines holding the same points, between lines moved by a hair, by about the
// merge's angle over one step, or broken. The trace passes such runs without the points
// between their ends; the loops must still come out point for point.
TEST(HatchTrace, RunsOfEqualLinesTraceAsThePlainTraceDoes) {
    std::mt19937 rng(83);
    for (int round = 0; round < 300; ++round) {
        const double step = 0.02 + 0.01 * (round % 5);
        const int n = 2 + static_cast<int>(rng() % 60);
        // Moves of an end from one run to the next: the merge's 0.1 degrees over one step
        // lies near 0.0017453 * step.
        const double moves[] = {0.0,           1e-9, 1e-6, 0.0017 * step, 0.0017453 * step, 0.0017454 * step,
                                0.0018 * step, 0.25};
        std::vector<CPoint2D> pattern;
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n;) {
            const int kind = static_cast<int>(rng() % 8);
            if (kind == 0 || pattern.empty()) {
                // A new line of one to three intervals, some touching.
                pattern.clear();
                double x = static_cast<double>(rng() % 4) * 0.25;
                for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
                    const double b = x + 0.25 * static_cast<double>(1 + rng() % 6);
                    pattern.emplace_back(x, kScanStartFirst);
                    pattern.emplace_back(b, kScanEndFirst);
                    x = b + (rng() % 4 == 0 ? 0.0 : 0.25 * static_cast<double>(1 + rng() % 4));
                }
            } else if (kind == 1) {
                // One line out of order breaks a run.
                fill[i++] = {pattern.rbegin(), pattern.rend()};
                continue;
            } else if (kind == 2) {
                pattern.clear();
            } else {
                const double move = moves[rng() % 8] * (rng() % 2 == 0 ? 1.0 : -1.0);
                pattern[rng() % pattern.size()].x += move;
            }
            for (int run = 1 + static_cast<int>(rng() % 30); run > 0 && i < n; --run) fill[i++] = pattern;
        }
        ExpectSameTrace(n, -0.7, step, fill, "round " + std::to_string(round));
    }
}

// Walls at x = 0 of either sign: a step between lines whose ends differ only in the zero's sign
// goes straight on into a run of equal lines, and the point the trace adds at the run's end
// keeps the run's own bits (LoopsText tells the signs apart). The walls end in corners above
// wider lines, where the merge keeps that point.
TEST(HatchTrace, WallsThroughSignedZerosTraceAsThePlainTraceDoes) {
    const double zeros[] = {0.0, -0.0};
    for (int order = 0; order < 4; ++order) {
        for (int blocks = 4; blocks <= 7; ++blocks) {
            for (const int run : {1, 2, 5}) {
                const int n = blocks * run + 5;
                std::vector<std::vector<CPoint2D>> fill(n);
                for (int i = 1; i + 1 < n; ++i) {
                    if (i <= 3) {
                        fill[i] = {CPoint2D(order < 2 ? -1.0 : -3.0, kScanStartFirst),
                                   CPoint2D(order < 2 ? 2.0 : 1.0, kScanEndFirst)};
                        continue;
                    }
                    // Blocks of `run` equal lines, the zero's sign and the far end changing by
                    // block; the wall as an interval's start or (order 2 and 3) its end.
                    const int block = (i - 4) / run;
                    const double x = zeros[(block + order) % 2];
                    const double b = 2.0 + 0.5 * ((block / 2) % 2);
                    if (order < 2) {
                        fill[i] = {CPoint2D(x, kScanStartFirst), CPoint2D(b, kScanEndFirst)};
                    } else {
                        fill[i] = {CPoint2D(-b, kScanStartFirst), CPoint2D(-x, kScanEndFirst)};
                    }
                }
                const std::string what = "order " + std::to_string(order) + " blocks " +
                                         std::to_string(blocks) + " run " + std::to_string(run);
                ExpectSameTrace(n, -0.4, 0.05, fill, what);
            }
        }
    }
}

// Slanted and curved boundaries, as most sections have: long runs of points the merge folds
// into one side, holes (traced the other way round) and shapes that join and part from one
// line to the next.
TEST(HatchTrace, SlantedAndCurvedRastersTraceAsThePlainTraceDoes) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Ring {
        double cx, cy, r, hole;
    };
    for (int round = 0; round < 80; ++round) {
        const double step = 0.02 + 0.03 * unit(rng);
        const int n = 20 + static_cast<int>(rng() % 200);
        const double height = n * step;
        std::vector<Ring> rings;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            const double r = (0.15 + 0.35 * unit(rng)) * height;
            rings.push_back({1.5 * height * unit(rng), height * unit(rng), r, unit(rng) < 0.5 ? r * (0.2 + 0.6 * unit(rng)) : 0.0});
        }
        // A band with slanted sides, from steep to nearly along the lines.
        const double slope = std::tan((unit(rng) - 0.5) * 3.1), width = 0.1 + 0.3 * height * unit(rng);
        const double low = height * 0.4 * unit(rng), high = low + height * (0.2 + 0.6 * unit(rng));
        const double left = height * unit(rng);
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n; ++i) {
            const double y = step * i;
            std::vector<std::pair<double, double>> spans;
            for (const Ring& g : rings) {
                const double dy = y - g.cy;
                if (!(std::fabs(dy) < g.r)) continue;
                const double h = std::sqrt(g.r * g.r - dy * dy);
                if (std::fabs(dy) < g.hole) {
                    const double hh = std::sqrt(g.hole * g.hole - dy * dy);
                    spans.emplace_back(g.cx - h, g.cx - hh);
                    spans.emplace_back(g.cx + hh, g.cx + h);
                } else {
                    spans.emplace_back(g.cx - h, g.cx + h);
                }
            }
            if (y >= low && y <= high) spans.emplace_back(left + slope * (y - low), left + slope * (y - low) + width);
            std::sort(spans.begin(), spans.end());
            std::vector<std::pair<double, double>> joined;
            for (const auto& span : spans) {
                if (!joined.empty() && span.first < joined.back().second) {
                    joined.back().second = std::max(joined.back().second, span.second);
                } else {
                    joined.push_back(span);
                }
            }
            for (const auto& [a, b] : joined) {
                fill[i].emplace_back(a, kScanStartFirst);
                fill[i].emplace_back(b, kScanEndFirst);
            }
        }
        ExpectSameTrace(n, 0.0, step, fill, "round " + std::to_string(round));
    }
}

// Unsorted, odd and repeated points: the rasters no offsetter makes still trace alike.
// Lines of four to a dozen intervals whose ends drift from line to line, now and then by
// more than an interval, with intervals parting, joining, coming and going: the trace's
// steps look from a point's place in the next line there, and must find what a look from
// the line's start finds.
TEST(HatchTrace, RastersOfManyIntervalsTraceAsThePlainTraceDoes) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        const double step = 0.02 + 0.01 * (round % 4);
        const int n = 2 + static_cast<int>(rng() % 80);
        std::vector<double> ends;
        for (int k = 2 * (4 + static_cast<int>(rng() % 9)); k > 0; --k) ends.push_back(20.0 * unit(rng));
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n; ++i) {
            const int change = static_cast<int>(rng() % 12);
            if (change == 0 && ends.size() > 8) {
                // Two ends go: an interval, or the gap between two that join.
                const auto at = ends.begin() + static_cast<std::ptrdiff_t>(rng() % (ends.size() - 1));
                ends.erase(at, at + 2);
            } else if (change == 1) {
                ends.push_back(20.0 * unit(rng));
                ends.push_back(20.0 * unit(rng));
            } else if (change == 2) {
                continue;
            }
            // Most ends move a little, some by a step or more, some not at all.
            const double far = rng() % 5 == 0 ? 2.0 : 0.05;
            for (double& x : ends) {
                if (rng() % 3 != 0) x += far * (unit(rng) - 0.5);
            }
            std::sort(ends.begin(), ends.end());
            for (std::size_t k = 0; k + 1 < ends.size(); k += 2) {
                if (!(ends[k] < ends[k + 1])) continue;
                fill[i].emplace_back(ends[k], kScanStartFirst);
                fill[i].emplace_back(ends[k + 1], kScanEndFirst);
            }
        }
        ExpectSameTrace(n, 0.3, step, fill, "round " + std::to_string(round));
    }
}

TEST(HatchTrace, BrokenRastersTraceAsThePlainTraceDoes) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> grid(0, 20);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(rng() % 9);
        std::vector<std::vector<CPoint2D>> fill(n);
        for (int i = 0; i < n; ++i) {
            const int points = static_cast<int>(rng() % 7);
            for (int k = 0; k < points; ++k) {
                // Few distinct values: equal x in a line and between lines.
                fill[i].emplace_back(0.5 * grid(rng), static_cast<double>(rng() % 4));
            }
        }
        ExpectSameTrace(n, 0.0, 1.0, fill, "round " + std::to_string(round));
    }
}

// Offsets of real sections, as the part slicer makes them, traced both ways.
TEST(HatchTrace, OffsetSectionsTraceAsThePlainTraceDoes) {
    struct Offset {
        double step, distance;
        int shrink;
        double curveFactor;
    } offsets[] = {{0.02, 0.225, 1, 0.0}, {0.02, 0.45, 1, 0.6}, {0.1, 1.35, 1, 0.0}, {0.05, 0.4, 0, 0.3}};
    slicer_test::ForEachOffsetSection([&](const std::string& name, double h, CLayer& section) {
        for (const Offset& o : offsets) {
            CHatchOffseter fast, plain;
            for (CHatchOffseter* off : {&fast, &plain}) {
                off->source = &section;
                off->step = o.step;
                off->distance = o.distance;
                off->shrink = o.shrink;
                off->curveFactor = o.curveFactor;
                EXPECT_EQ(off->MakeLayer(4, h, 0.1), nullptr);
            }
            CLayer a, b;
            fast.TraceContours(a, h, 0.1);
            listed::TraceContours(plain, b, h, 0.1);
            EXPECT_GT(a.loops.GetCount(), 0) << name << " at " << h;
            EXPECT_EQ(LoopsText(a), LoopsText(b))
                << name << " at " << h << ", step " << o.step << ", distance " << o.distance;
        }
    });
}

// A trace leaves its lines to Clear: the next layout in the same storage starts empty and
// the thread's next offsetter too.
// Long boundaries on a thread of their own: its path store starts empty and grows many times
// while the trace walks one boundary, at every count of points a walk may have reached.
TEST(HatchTrace, LongBoundariesTraceAsThePlainTraceDoesWhileThePathGrows) {
    for (int round = 0; round < 6; ++round) {
        std::thread([round] {
            std::mt19937 rng(400 + round);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const int n = 300 + 97 * round;
            std::vector<std::vector<CPoint2D>> fill(n);
            // One wavy band per line, now and then two, and walls of equal lines.
            for (int i = 1; i + 1 < n; ++i) {
                if (round % 2 == 1 && i > 5 && i % 37 < 3) {
                    fill[i] = fill[i - 1];
                    continue;
                }
                const double a = 2.0 + std::sin(0.05 * i + round) + 0.01 * unit(rng);
                const double b = a + 3.0 + std::cos(0.03 * i);
                fill[i] = {CPoint2D(a, kScanStartFirst), CPoint2D(b, kScanEndFirst)};
                if (i % 50 > 40) {
                    fill[i].emplace_back(b + 0.5, kScanStartFirst);
                    fill[i].emplace_back(b + 1.5, kScanEndFirst);
                }
            }
            ExpectSameTrace(n, -3.1, 0.03, fill, "round " + std::to_string(round));
        }).join();
    }
}

// Grids on a thread of their own, each larger than the last: the copy of the lines outgrows
// the kept points at a line of many intervals after lines of one, or at the first line, and
// the grid must then make room for that line's points as well as for the lines after it.
TEST(HatchTrace, AGridOutgrownAtALineOfManyIntervalsTracesAsThePlainTraceDoes) {
    std::thread([] {
        const int n = 40;
        for (const int wide : {0, 3, 17, 38}) {
            for (int intervals = 2; intervals <= 260; intervals = intervals * 3 + 1) {
                std::vector<std::vector<CPoint2D>> fill(n);
                for (int i = 1; i + 1 < n; ++i) {
                    const double a = 1.0 + 0.01 * i;
                    fill[i] = {CPoint2D(a, kScanStartFirst), CPoint2D(a + 2.0, kScanEndFirst)};
                }
                // One line of many short intervals, beyond the others.
                std::vector<CPoint2D>& line = fill[std::max(wide, 1)];
                for (int k = 0; k < intervals; ++k) {
                    line.emplace_back(4.0 + 0.1 * k, kScanStartFirst);
                    line.emplace_back(4.05 + 0.1 * k, kScanEndFirst);
                }
                ExpectSameTrace(n, 0.0, 0.05, fill,
                                "line " + std::to_string(wide) + " intervals " + std::to_string(intervals));
            }
        }
    }).join();
}

TEST(HatchTrace, TheNextLayoutAfterATraceIsEmpty) {
    CHatchOffseter h;
    h.InitScanLines(50, 0.0, 0.1);
    for (int i = 5; i < 45; ++i) {
        h.scanLines[i]->AddTail(CPoint2D(1.0, 0.0));
        h.scanLines[i]->AddTail(CPoint2D(3.0, 1.0));
    }
    CLayer layer;
    h.TraceContours(layer, 0.0, 0.01);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    h.InitScanLines(50, 0.0, 0.1);
    for (int i = 0; i < h.count; ++i) {
        EXPECT_EQ(h.scanLines[i]->m_nCount + h.stripLines[i]->m_nCount, 0) << i;
    }
    // Taken again, a line holds what is put in it and nothing left from before.
    h.scanLines[7]->AddTail(CPoint2D(2.0, 0.0));
    EXPECT_EQ(h.scanLines[7]->m_nCount, 1);
    EXPECT_EQ(h.scanLines[7]->m_pNodeHead, h.scanLines[7]->m_pNodeTail);
    EXPECT_EQ(h.scanLines[7]->GetHead().x, 2.0);
}

// An offsetter takes over a small block while a larger one waits in the stock, then lays out
// a grid too large for its block: the grid starts empty and the offsets come out as in new
// storage.
TEST(HatchTrace, AGridLargerThanTheBlockTakenOverStartsEmpty) {
    CLayer square;
    CLoop* loop = new CLoop(0);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {30.0, 0.0}, {30.0, 30.0}, {0.0, 30.0}, {0.0, 0.0}}) {
        loop->EnsurePoints().AddTail(CPoint2D(x, y));
    }
    loop->Closed = 1;
    loop->CalcBoundBox();
    loop->direction = loop->IsCounterClockwise();
    square.AddLoop(loop);
    auto offset = [&](CHatchOffseter& off) {
        off.source = &square;
        off.step = 0.02;
        off.distance = 0.3;
        std::unique_ptr<CLayer> layer(off.MakeLayer(0, 1.0, 0.02));
        return LoopsText(*layer);
    };
    ReleaseThreadLineStock();
    std::string expected;
    {
        CHatchOffseter fresh;
        expected = offset(fresh);
    }
    ASSERT_FALSE(expected.empty());
    ReleaseThreadLineStock();
    for (int round = 0; round < 2; ++round) {
        auto small = std::make_unique<CHatchOffseter>();
        auto big = std::make_unique<CHatchOffseter>();
        small->InitScanLines(20, 0.0, 0.02);
        big->InitScanLines(4000, -10.0, 0.02);
        for (int i = 0; i < 20; ++i) {
            small->scanLines[i]->AddTail(CPoint2D(1.0, 0.0));
            small->stripLines[i]->AddTail(CPoint2D(2.0, 0.0));
        }
        for (int i = 0; i < 4000; i += 3) {
            big->scanLines[i]->AddTail(CPoint2D(5.0, 0.0));
            big->stripLines[i]->AddTail(CPoint2D(6.0, 1.0));
        }
        // The big block goes to the stock first, so the next offsetter takes the small one.
        big.reset();
        small.reset();
        CHatchOffseter user;
        user.InitScanLines(2500, 0.0, 0.02);
        int points = 0;
        for (int i = 0; i < user.count; ++i) {
            points += user.scanLines[i]->m_nCount + user.stripLines[i]->m_nCount;
        }
        EXPECT_EQ(points, 0) << round;
        EXPECT_EQ(offset(user), expected) << round;
    }
}

}  // namespace
