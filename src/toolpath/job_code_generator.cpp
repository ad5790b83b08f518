// The job code generator: the layers of a print job become program lines of the command
// language (toolpath/motion_program.h), compiled batch by batch into the job's record
// buffer, with a few records put directly (job start and end, progress after every path).
// When the job has a text file, every compiled line is also written to it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <type_traits>

#include "common/encoding.h"
#include "common/worker_pool.h"
#include "toolpath/motion_program.h"
#include "toolpath/print_job.h"
#include "toolpath/printer_info.h"
#include "toolpath/step_series.h"

namespace {

// A program line: at most 127 characters with the newline.
constexpr std::size_t kProgramLineSize = 128;
// Layers join a group while they lie within this of the group's first height: 0.205 joins 0.2, and
// 0.22 opens a new group. Measuring from the first height keeps a long row of small steps from
// drifting into one group.
constexpr float kGroupTolerance = 0.01f;

template <typename T>
bool IsFiniteArg(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value);
    else
        return true;
}

// Formats one line into the list. A line with a value that is not finite, or one that does
// not fit the line buffer, is refused: the printer must never see "nan" or a cut-off word.
template <typename... Args>
void AddLine(LineList& lines, const char* format, Args... args) {
    // Without arguments the text is taken as it is, so a percent sign in it has no special
    // meaning.
    if constexpr (sizeof...(Args) == 0) {
        lines.emplace_back(format);
    } else {
        if (!(IsFiniteArg(args) && ...)) return;
        char buffer[kProgramLineSize];
        const int n = std::snprintf(buffer, sizeof buffer, format, args...);
        // snprintf returns the length the full text needs, so 128 or more means the text was cut.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return;
        lines.emplace_back(buffer, static_cast<std::size_t>(n));
    }
}

// A line of the path generator with numbers: its command word, and the letter and the
// decimals of each number.
struct LineForm {
    // The format serves the text route, the other fields the direct route. Both must describe the
    // same line, with one letter and one decimal count for each number in the format, or the
    // records would change with the route.
    const char* format;
    char command;
    int number;
    const char* letters;
    int decimals[4];
};

constexpr LineForm kTemperatureLine{"M104 P%.0f S%.0f\n", 'M', 104, "PS", {0, 0}};
constexpr LineForm kFeedLine{"G1 F%.2f\n", 'G', 1, "F", {2}};
constexpr LineForm kAccelLine{"M204 P%.1f\t;1000=1m/s2 \n", 'M', 204, "P", {1}};
constexpr LineForm kRetractLine{"G0 E%.4f\n", 'G', 0, "E", {4}};
constexpr LineForm kTravelLine{"G0 X%.2f Y%.2f Z%.2f\n", 'G', 0, "XYZ", {2, 2, 2}};
constexpr LineForm kPrimeLine{"G0 X%.2f Y%.2f Z%.2f E%.4f\n", 'G', 0, "XYZE", {2, 2, 2, 4}};
constexpr LineForm kClimbLine{"G1 X%.2f Y%.2f Z%.2f E%.4f\n", 'G', 1, "XYZE", {2, 2, 2, 4}};
constexpr LineForm kExtrudeLine{"G1 X%.2f Y%.2f E%.4f\n", 'G', 1, "XYE", {2, 2, 4}};

// The lines of one path. As text when the job writes its text file; else each goes
// straight into the program as the move or the parsed line that text would give, without
// printing and reading the numbers back, and without keeping the path's lines.
class PathLines {
public:
    PathLines() = default;
    explicit PathLines(CMotionProgam& program) : m_program(&program) {}

    // A line without numbers: a comment or a text command.
    void Fixed(const char* line) {
        if (m_program == nullptr) {
            text.emplace_back(line);
            return;
        }
        // A comment, such as every path's opening line, gives nothing.
        if (line[0] == ';') return;
        GCodeLine parsedLine;
        // A line that parses to no words is dropped.
        if (CMotionProgam::ParseLine(line, parsedLine) > 0) m_program->CompileLine(parsedLine);
    }

    // Takes up to four values in the order of the form's letters. A move goes straight to
    // CompileMove and another command becomes a GCodeLine; text is made without a program or when
    // a number cannot be converted directly.
    void Add(const LineForm& form, std::initializer_list<double> values) {
        const std::size_t n = values.size();
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        std::copy(values.begin(), values.end(), v);
        // One bad number drops the whole line, since a move with an axis missing would go
        // somewhere else.
        if (!std::all_of(v, v + n, [](double x) { return std::isfinite(x); })) return;
        if (m_program != nullptr && form.command == 'G') {
            // A move: its words go straight to the move, without the parsed line.
            float axes[4] = {kNotGiven, kNotGiven, kNotGiven, kNotGiven};
            // Words the form lacks stay kNotGiven, so an XYE line says nothing about height or
            // feed.
            float feed = kNotGiven;
            bool direct = true;
            for (std::size_t i = 0; i < n && direct; ++i) {
                float value = 0.0f;
                // Gives the value the printed text would read back as: 12.3456 with two decimals
                // becomes 12.35. Using the raw number would make the records differ from those of
                // the text file.
                direct = PrintedDecimalValue(v[i], form.decimals[i], value);
                const char letter = form.letters[i];
                // F counts per minute and the move wants it per second: 1800 becomes 30.
                if (letter == 'F')
                    feed = value / 60.0f;
                else
                    axes[letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : 3] = value;
            }
            if (direct) {
                m_program->CompileMove(form.number, axes, feed);
                return;
            }
        } else if (m_program != nullptr) {
            GCodeLine line;
            // The command word itself counts, so two numbers make three words.
            line.wordCount = static_cast<std::int32_t>(n + 1);
            line.words[0] = GCodeWord{form.command, form.number, static_cast<float>(form.number)};
            bool direct = true;
            for (std::size_t i = 0; i < n && direct; ++i) {
                GCodeWord& w = line.words[i + 1];
                w.letter = form.letters[i];
                direct = PrintedDecimalValue(v[i], form.decimals[i], w.value);
                w.intValue = TruncToInt32(w.value);
                SetLineWord(line, w.letter, w.value);
            }
            if (direct) {
                m_program->CompileLine(line);
                return;
            }
        }
        // No program, or numbers too large for the shortcut: the text itself decides.
        char buffer[kProgramLineSize];
        int written = -1;
        switch (n) {
            case 1:
                written = std::snprintf(buffer, sizeof buffer, form.format, v[0]);
                break;
            case 2:
                written = std::snprintf(buffer, sizeof buffer, form.format, v[0], v[1]);
                break;
            case 3:
                written = std::snprintf(buffer, sizeof buffer, form.format, v[0], v[1], v[2]);
                break;
            default:
                written = std::snprintf(buffer, sizeof buffer, form.format, v[0], v[1], v[2], v[3]);
                break;
        }
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) return;
        if (m_program == nullptr) {
            text.emplace_back(buffer, static_cast<std::size_t>(written));
            return;
        }
        // The text holds the same rounding, so parsing it gives what the direct route would have
        // given.
        GCodeLine parsedLine;
        if (CMotionProgam::ParseLine(buffer, parsedLine) > 0) m_program->CompileLine(parsedLine);
    }

    // kExtrudeLine, the line of nearly every point: with a program its numbers go straight
    // into the queued move.
    void Extrude(double x, double y, double e) {
        if (m_program != nullptr && std::isfinite(x) && std::isfinite(y) && std::isfinite(e)) {
            float fx = 0.0f, fy = 0.0f, fe = 0.0f;
            // Nothing is queued until all three numbers are converted. If one of them or the queue
            // refuses, the point falls through to Add, which also drops a point that is not
            // finite.
            if (PrintedDecimal<2>(x, fx) && PrintedDecimal<2>(y, fy) && PrintedDecimal<4>(e, fe) &&
                m_program->QueueXYE(fx, fy, fe))
                return;
        }
        Add(kExtrudeLine, {x, y, e});
    }

    // The lines as text, without a program.
    LineList text;

private:
    CMotionProgam* m_program = nullptr;
};

using PathWalk = CPrintJob::PathWalk;

// The start position of the job's nozzle for the next path, and where a path leaves it.
struct GenPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PathEnd {
    // Sum of the e values of the points taken after the first; the first point's e only sets the
    // retraction.
    double extrusion = 0.0;
    double travelTime = 0.0;
};

// Walks a path's points from `at` as the path generator does: with kLines its lines go to
// `lines` (the header line already there); either way `at` ends on the last point taken and
// the extrusion and the travel time to the first point come back. An estimate takes the
// position on the job's thread and makes the lines on the pool, where they are compiled.
template <bool kLines>
PathEnd WalkPath(const PathWalk& w, const TaskPoint* points, std::size_t count, GenPosition& at,
                 PathLines* lines) {
    // The path's points moved by the nozzle offset.
    auto point = [&](std::size_t i) {
        // The shift moves the position and leaves e alone.
        TaskPoint p = points[i];
        if (w.shifted) {
            p.x += w.shift[0];
            p.y += w.shift[1];
            p.z += w.shift[2];
        }
        return p;
    };
    if constexpr (kLines) {
        lines->Add(kTemperatureLine, {w.extruder != 0 ? 1.0 : 0.0, static_cast<double>(w.temperature)});
        // Speed is per second and the line wants it per minute: 50 at a factor of 0.5 gives F1500.
        lines->Add(kFeedLine, {static_cast<double>(w.speed * w.speedFactor * 60.0f)});
        lines->Add(kAccelLine, {static_cast<double>(w.accel)});
        if (w.layerStart) {
            lines->Fixed("WAIT 18 = 1\n");
            lines->Fixed("SET 28 1\n");
        }
    }

    PathEnd end;
    const TaskPoint p0 = point(0);
    // The longer of the two axis distances, not the diagonal, because the travel time below
    // assumes both axes move together: 30 by 10 counts as 30 and takes 0.2 s before the delays.
    const double d =
        std::max(std::fabs(static_cast<double>(at.x) - p0.x), std::fabs(static_cast<double>(at.y) - p0.y));
    end.travelTime = d / 150.0 + w.travelDelay + w.travelDelay2;
    // Lines carry the height less the nozzle height, while `at` keeps the point's own height, so
    // positions of successive paths compare without the offset.
    const double zp = p0.z - w.heightOffset;
    if constexpr (kLines) {
        // The path starts where the last one ended, so the filament is not pulled back.
        // GenerateProgram starts with a height of -1000, which sends the job's first path into the
        // other branch.
        if (d < 0.1 && std::fabs(static_cast<double>(p0.z) - at.z) < 0.01) {
            lines->Add(kTravelLine, {static_cast<double>(p0.x), static_cast<double>(p0.y), zp});
        } else {
            const double e = std::fabs(static_cast<double>(p0.e)) + 0.0001;
            double retract, prime;
            if (d < 2.0) {
                // A short hop pulls back in proportion: with d = 1 and e = 2, about 1 is retracted
                // and the same amount primed.
                retract = prime = d * e * 0.5;
            } else {
                retract = e;
                // The fraction of e is the share held back: e = 1.2 retracts 1.2 and primes 1.2 *
                // (1 - 0.2) = 0.96.
                prime = e * (1.0 - (e - std::trunc(e)));
            }
            lines->Add(kRetractLine, {-retract});
            lines->Add(kTravelLine, {static_cast<double>(p0.x), static_cast<double>(p0.y), zp});
            // The nozzle already stands at this point, so this line only feeds the filament back.
            lines->Add(kPrimeLine, {static_cast<double>(p0.x), static_cast<double>(p0.y), zp, prime});
        }
    }
    at = GenPosition{p0.x, p0.y, p0.z};
    double printed = zp;
    float lastZ = p0.z, lastE = p0.e;
    // Counts the points since the last resynchronising travel, including those too close together
    // to give a line.
    int runCount = 0;
    double runTime = 0.0;
    const bool resyncKind = (w.flags & (0x4 | 0x8)) != 0;
    // The run time only tells whether the run passed 15 s. While a bound of it (the lengths
    // taken as |dx| + |dy|, with a margin far beyond the roundings of the time's sum) stays
    // within 15 s, the time itself is not taken; once the bound passes, it is taken from the
    // run's first point on, term by term in the same order, and kept until the run ends.
    struct RunStart {
        // Index and values of the last point before the run, so that the run can be walked again
        // later.
        std::size_t index;
        GenPosition at;
        float z, e;
    };
    // The bound holds only for a positive, finite speed; other paths take the exact time from the
    // first point on.
    const bool bounded = kLines && resyncKind && w.speed > 0.0f && std::isfinite(w.speed);
    const double boundPerLength = 1.0 / static_cast<double>(w.speed) * (1.0 + 1e-4);
    bool timed = !bounded;
    double runBound = 0.0;
    RunStart runStart{0, at, lastZ, lastE};
    // Repeats the main loop's distance test from the saved state, so it skips the same points and
    // sums the same terms up to and including `upTo`.
    auto timeSinceRunStart = [&](std::size_t upTo) {
        double t = 0.0;
        GenPosition a = runStart.at;
        float z = runStart.z, e = runStart.e;
        for (std::size_t k = runStart.index + 1; k <= upTo; ++k) {
            const TaskPoint q = point(k);
            const float dx = q.x - a.x, dy = q.y - a.y, dz = q.z - z, de = q.e - e;
            if (dx * dx + dy * dy + dz * dz + de * de >= 0.0001f) {
                t += std::hypot(static_cast<double>(dx), static_cast<double>(dy)) / w.speed;
                a = GenPosition{q.x, q.y, q.z};
                z = q.z;
                e = q.e;
            }
        }
        return t;
    };

    for (std::size_t i = 1; i < count; ++i) {
        const TaskPoint p = point(i);
        const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - lastZ, de = p.e - lastE;
        // A point less than 0.01 away, measured over x, y, z and e together, gives no line and
        // adds no extrusion. The distance runs from the last point taken, so a row of tiny steps
        // counts once it adds up.
        if (dx * dx + dy * dy + dz * dz + de * de >= 0.0001f) {
            if constexpr (kLines) {
                // Only the resynchronising kinds look at the run time.
                if (resyncKind) {
                    if (timed) {
                        runTime += std::hypot(static_cast<double>(dx), static_cast<double>(dy)) / w.speed;
                    } else {
                        // |dx| + |dy| is never shorter than the true length: a step of 3 by 4 at
                        // speed 10 adds 0.7 here and 0.5 to the exact time.
                        runBound += (static_cast<double>(std::fabs(dx)) + std::fabs(dy)) * boundPerLength;
                        // Written as a negation so that a bound that is not a number also switches
                        // to the exact time.
                        if (!(runBound <= 15.0)) {
                            runTime = timeSinceRunStart(i);
                            timed = true;
                        }
                    }
                }
                const double zq = p.z - w.heightOffset;
                const double x = p.x, y = p.y, e = p.e;
                // Measured against the last height written out, so slow climbs add up until they
                // pass 0.01. The travel line first restates the present position at the old
                // height, then the climb moves all four axes.
                if (std::fabs(zq - printed) > 0.01) {
                    lines->Add(kTravelLine, {static_cast<double>(at.x), static_cast<double>(at.y), printed});
                    lines->Add(kClimbLine, {x, y, zq, e});
                    // The limit on the point count holds for every path, the 15 s only for the
                    // resynchronising kinds.
                    printed = zq;
                } else if ((resyncKind && timed && runTime > 15.0) || runCount > w.burstLimit) {
                    lines->Add(kTravelLine, {static_cast<double>(at.x), static_cast<double>(at.y), zq});
                    lines->Extrude(x, y, e);
                    runCount = 0;
                    runTime = 0.0;
                    if (bounded) {
                        // The new run starts at this point, and the move that ended the old run is
                        // not counted again.
                        timed = false;
                        runBound = 0.0;
                        runStart = RunStart{i, GenPosition{p.x, p.y, p.z}, p.z, p.e};
                    }
                } else {
                    lines->Extrude(x, y, e);
                }
            }
            // Done in both versions of the walk, so an estimate leaves the nozzle exactly where
            // the lines would.
            at = GenPosition{p.x, p.y, p.z};
            lastZ = p.z;
            lastE = p.e;
            end.extrusion += p.e;
        }
        ++runCount;
    }
    return end;
}

// Without a printer the program keeps its own axis scales and timer frequency.
void PrepareProgram(CMotionProgam& program, const PrinterInfo* printer) {
    program.SetCornerParams();
    if (printer != nullptr) {
        for (int axis = 0; axis < 4; ++axis)
            program.axisScale[axis] = static_cast<float>(printer->m_dStepsPerUnit[axis]);
        program.timerFrequency = printer->m_nVar75;
        program.position[3] = 0.0f;
        // Axis 3 takes relative amounts, as the M83 line of the text file says, so every path
        // starts its extrusion at zero.
        program.absoluteAxis[3] = 0;
    }
}

// A worker's planner buffers, kept from one path's program to the next so that each does
// not allocate them anew; those of a very long path are let go.
struct PlannerBuffers {
    std::vector<MotionSegment> segments;
    std::vector<MotionSegment> spareSegments;
    std::vector<float> segmentLengths;
};
// One set per thread, so the pool's workers need no lock.
thread_local PlannerBuffers t_plannerBuffers;
constexpr std::size_t kKeptPlannerSegments = std::size_t{1} << 15;

void BorrowPlannerBuffers(CMotionProgam& program) {
    PlannerBuffers& kept = t_plannerBuffers;
    program.segments.swap(kept.segments);
    program.spareSegments.swap(kept.spareSegments);
    program.segmentLengths.swap(kept.segmentLengths);
    // Clearing drops the last path's segments and keeps their capacity, which is the point of
    // borrowing.
    program.segments.clear();
}

void ReturnPlannerBuffers(CMotionProgam& program) {
    PlannerBuffers& kept = t_plannerBuffers;
    const std::size_t held = std::max(program.segments.capacity(), program.spareSegments.capacity());
    // Above 32768 segments the memory goes with the program, so one huge path does not hold it for
    // the life of the thread.
    if (held > kKeptPlannerSegments) return;
    program.segments.swap(kept.segments);
    program.spareSegments.swap(kept.spareSegments);
    program.segmentLengths.swap(kept.segmentLengths);
}

// Paths queued by an estimate are compiled once they hold this many lines.
constexpr std::size_t kPendingLineBatch = 1 << 12;

// A float to int conversion that gives 0 for NaN and saturates instead of overflowing.
int SaturatedInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string TaskNameText(const std::uint8_t (&bytes)[kTaskNameSize]) {
    // The spare zero unit ends the text even when the name fills all its bytes. Twice the byte
    // count is room enough for the result, since a UTF-16 unit takes at most three bytes in UTF-8.
    std::uint16_t units[kTaskNameSize / 2 + 1] = {};
    std::memcpy(units, bytes, kTaskNameSize);
    char utf8[kTaskNameSize * 2 + 4] = {};
    Utf16ToUtf8(units, utf8);
    return utf8;
}

// Auxiliary layers are read from the job's first plan alone; null when the job has no plan.
ScanLayerList* FirstAuxLayers(std::vector<CPathPlan*>& tasks) {
    return tasks.empty() ? nullptr : &tasks.front()->m_AuxLayers;
}

CScanLayer* FindAuxLayer(ScanLayerList& aux, int nozzle) {
    for (auto& layer : aux)
        if (layer->m_nNozzleIndex == nozzle) return layer.get();
    return nullptr;
}

}  // namespace

// Fetches the lines that switch to `nozzle`, from the layer itself when it belongs to that nozzle,
// else from the auxiliary layer that does. Returns -1 with no lines when neither has them;
// CompileLines then does nothing.
int GetSwitchCode(CScanLayer* layer, ScanLayerList& auxLayers, int nozzle, LineList& lines) {
    lines.clear();
    if (layer != nullptr && layer->m_nNozzleIndex == nozzle) {
        lines = layer->m_LineLists[0];
        return nozzle;
    }
    CScanLayer* aux = FindAuxLayer(auxLayers, nozzle);
    if (aux == nullptr) return -1;
    lines = aux->m_LineLists[0];
    return nozzle;
}

// Takes the first auxiliary layer on another nozzle and returns that nozzle, or -1 when there is
// none.
int FindOtherNozzleSwitchCode(ScanLayerList& auxLayers, int from, LineList& lines) {
    lines.clear();
    for (auto& layer : auxLayers) {
        if (layer->m_nNozzleIndex != from) {
            lines = layer->m_LineLists[0];
            return layer->m_nNozzleIndex;
        }
    }
    return -1;
}

// Compiles the lines as a program of their own and returns its time; the caller decides whether
// that time counts.
float CPrintJob::CompileLines(const LineList& lines, const PrinterInfo* printer, const TaskPath* /*path*/) {
    if (lines.empty()) return 0.0f;
    std::vector<GCodeLine> parsed;
    parsed.reserve(lines.size());
    for (const std::string& line : lines) {
        // The file gets every line, also comments that parse to nothing.
        if (m_pTextFile != nullptr) std::fputs(line.c_str(), m_pTextFile);
        GCodeLine parsedLine;
        if (CMotionProgam::ParseLine(line.c_str(), parsedLine) > 0) parsed.push_back(parsedLine);
    }
    return CompileParsedLines(std::move(parsed), printer);
}

float CPrintJob::CompileParsedLines(std::vector<GCodeLine> lines, const PrinterInfo* printer) {
    CMotionProgam program;
    PrepareProgram(program, printer);
    program.lines = std::move(lines);
    // Without start positions, each batch begins from what PrepareProgram left.
    program.Compile(nullptr);
    return TakeProgram(program);
}

float CPrintJob::TakeProgram(const CMotionProgam& program) {
    for (const ProgCmd& cmd : program.output) m_ProgBuffer.Put(cmd);
    return program.totalTime;
}

// Hands the queued paths to the pool and returns while they are compiled. One batch runs at a
// time: the one before is waited for, because the workers write into m_RunningPaths.
void CPrintJob::StartPendingPaths() {
    WaitPendingPaths();
    std::swap(m_PendingPaths, m_RunningPaths);
    m_PendingPaths.clear();
    m_nPendingLines = 0;
    if (m_RunningPaths.empty()) return;
    const PrinterInfo* printer = m_pPendingPrinter;
    // A member rather than a local, since the pool still uses it after this function has returned.
    m_RunningWork = [this, printer](int i) {
        PendingPath& path = m_RunningPaths[static_cast<std::size_t>(i)];
        CMotionProgam program;
        PrepareProgram(program, printer);
        // An estimate wants only the time and the number of records that would have been
        // randomised.
        program.keepRecords = false;
        BorrowPlannerBuffers(program);
        program.segments.reserve(path.points.size());
        PathLines lines(program);
        lines.Fixed(";------------\n");
        GenPosition at{path.startX, path.startY, path.startZ};
        WalkPath<true>(path.walk, path.points.data(), path.points.size(), at, &lines);
        program.FlushPlanner();
        ReturnPlannerBuffers(program);
        // Swapping with an empty vector frees the points at once; the path's entry lives until the
        // whole batch is collected.
        std::vector<TaskPoint>().swap(path.points);
        // Each worker writes only to its own entry, and the totals are added up in
        // WaitPendingPaths.
        path.time = program.totalTime;
        path.undrawnRecords = program.unrandomizedRecords;
    };
    m_pEstimatePool->Start(static_cast<int>(m_RunningPaths.size()), m_RunningWork);
    m_bPathsRunning = true;
}

void CPrintJob::WaitPendingPaths() {
    if (!m_bPathsRunning) return;
    m_bPathsRunning = false;
    m_pEstimatePool->Wait();
    // Added in queue order on the job's thread, so the float sum does not depend on which worker
    // finished first.
    for (const PendingPath& path : m_RunningPaths) {
        m_JobInfo.m_fPrintTime += static_cast<float>(path.time + path.travelTime);
        m_nUndrawnRecords += path.undrawnRecords;
    }
    m_RunningPaths.clear();
}

void CPrintJob::FinishPendingPaths() {
    // Sends off the last batch, even a part-filled one, and collects it; without this its time
    // would be missing from the job.
    StartPendingPaths();
    WaitPendingPaths();
    // The records are not kept, but what follows the job sees rand() as if they had been.
    ProgCmd unused;
    for (; m_nUndrawnRecords > 0; --m_nUndrawnRecords) ProgCmd::Randomize(unused);
}

// Used for lines whose axis scales do not matter here; the time they take is dropped.
void CPrintJob::CompileLineList(const LineList& lines) {
    CompileLines(lines, nullptr, nullptr);
}

// The switch lines are stored without line ends, which the text file needs. Moves among them get
// the printer's axis scales.
void CPrintJob::CompileLineListNL(const LineList& lines, const PrinterInfo& printer) {
    LineList withNewlines;
    withNewlines.reserve(lines.size());
    for (const std::string& line : lines) withNewlines.push_back(line + "\n");
    CompileLines(withNewlines, &printer, nullptr);
}

// Sets the three temperatures first, then clears the layer, height, percent and time variables,
// and runs start program 2 last.
void CPrintJob::EmitJobStart(int a, int b, int c) {
    ProgCmd cmd;
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 57, a));
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 58, b));
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 59, c));
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 10, 0));
    m_ProgBuffer.Put(ProgCmd::MakeSetVarFloat(cmd, 11, 0.0f));
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 76, 0));
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 77, 0));
    PutStoredProgram(2, m_StartCmds);
}

void CPrintJob::PutStoredProgram(int n, const std::vector<ProgCmd>& records) {
    // With the program's records at hand they go in directly; otherwise one record asks the
    // printer to run its own copy.
    if (!records.empty()) {
        for (const ProgCmd& cmd : records) m_ProgBuffer.Put(cmd);
        return;
    }
    ProgCmd cmd;
    ProgCmd::Randomize(cmd);
    cmd.m_nCode = ProgCmd::kRunStoredProgram;
    cmd.SetInt(1, n);
    m_ProgBuffer.Put(cmd);
}

void CPrintJob::PutMovePair(double speed, double x, double y, double z, double e) {
    ProgCmd xy, ze;
    // Both records are randomised before the pair is filled in, so that the fields written by
    // MakeMovePair stand.
    ProgCmd::Randomize(xy);
    ProgCmd::Randomize(ze);
    ProgCmd::MakeMovePair(xy, ze, speed, x, y, z, e);
    m_ProgBuffer.Put(xy);
    m_ProgBuffer.Put(ze);
}

void CPrintJob::PutAxisMovePair(double speed, double x, double y, double z, double e) {
    ProgCmd xy, ze;
    ProgCmd::Randomize(xy);
    ProgCmd::Randomize(ze);
    ProgCmd::MakeAxisMovePair(xy, ze, speed, x, y, z, e);
    m_ProgBuffer.Put(xy);
    m_ProgBuffer.Put(ze);
}

// Ends with the moves, variable 22 off, stored program 5 and, when the job asks for it, program 6.
// The three end records must stay last.
void CPrintJob::EmitJobEnd(int flags) {
    PutMovePair(150.0, 3.0, 3.0, 0.0, -20.0);
    ProgCmd cmd;
    m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 22, 0));
    PutStoredProgram(5, m_EndCmds);
    if ((flags & kTaskFlagEndProgram6) != 0) PutStoredProgram(6, m_ExtraCmds);
    ProgCmd end;
    ProgCmd::Randomize(end);
    end.m_nCode = ProgCmd::kEndOfProgram;
    for (int i = 0; i < 3; ++i) m_ProgBuffer.Put(end);
}

float CPrintJob::RaftLayerThick() const {
    // Needs a job with at least one plan.
    return m_TaskList.front()->m_PrintParam.m_fRaftLayerThick;
}

void CPrintJob::PlaceLayers(ScanLayerList& layers, const PrinterInfo& printer, double vx, double vy,
                            double vz) {
    const double* c = printer.m_dOffsets;  // x, y, z scale corrections; xy, xz, yz skews
    for (auto& layer : layers) {
        // The skews and the height correction grow with the layer's height, so each layer gets a
        // matrix of its own. vz includes the 1 of an unscaled layer, which is taken off to leave
        // only the change: vz = 1.01 at a height of 50 lifts the layer by 0.5.
        const double h = layer->m_fHeight;
        const float m[9] = {static_cast<float>(vx - c[0]),
                            static_cast<float>(c[3]),
                            0.0f,
                            0.0f,
                            static_cast<float>(vy - c[1]),
                            0.0f,
                            static_cast<float>(c[4] * h),
                            static_cast<float>(c[5] * h),
                            static_cast<float>((vz - 1.0 - c[2]) * h)};
        layer->Transform(m);
        // A copy without its paths yet takes them moved the same way (TakePaths).
        const auto pending = m_PathSources.find(layer.get());
        // The matrix is kept with the source because paths that arrive later would otherwise lie
        // where the model was before scaling.
        if (pending != m_PathSources.end()) {
            pending->second.placed = true;
            std::copy(std::begin(m), std::end(m), pending->second.m);
        }
    }
}

// Writes the job start, the layers group by group and the job end into the record buffer, while
// adding up print time and material. All running state is reset first, so a second call starts
// afresh.
void CPrintJob::GenerateProgram(ScanLayerList& layers, const PrinterInfo& printer) {
    m_fGenX = static_cast<float>(printer.m_dPlateXMin);
    m_fGenY = static_cast<float>(printer.m_dPlateYMin);
    m_fGenZ = -1000.0f;
    m_bLayerStart = false;
    m_nSwitchCount = 0;
    m_JobInfo.m_fPrintTime = 0.0f;
    std::fill(m_JobInfo.m_MaterialAmounts.begin(), m_JobInfo.m_MaterialAmounts.end(), 0.0f);
    if (m_TaskList.empty()) return;

    CPathPlan& first = *m_TaskList.front();
    const PrintParamBlock& w = first.m_PrintParam;
    // Word 0 plus word 18 is the first nozzle's starting temperature, also written to the text
    // file's M109 line.
    const int a = SaturatedInt(GetParamWord(w, 0) + GetParamWord(w, 18));
    EmitJobStart(a, SaturatedInt(GetParamWord(w, 1)), SaturatedInt(GetParamWord(w, 2)));
    // These header lines go to the file only; their records already come from EmitJobStart.
    if (m_pTextFile != nullptr) {
        std::fprintf(m_pTextFile, ";Job Name: %s\n", TaskNameText(m_JobInfo.m_TaskName).c_str());
        std::fprintf(m_pTextFile, ";User Name: %s\n", TaskNameText(m_JobInfo.m_UserName).c_str());
        std::fputs("M83; A axix relative\n", m_pTextFile);
        std::fprintf(m_pTextFile, "M109 S%d;  Wait extruder heating\n", a);
        std::fputs("M206 X0 Y0 Z0 ;XYZ offset\n", m_pTextFile);
    }

    // Marks that no auxiliary layer has been printed yet; CalcAuxiFeedAndSpeed tests for this
    // value.
    m_fLastAuxHeight = -2147483648.0f;
    CompileLineList(first.m_StartLines);

    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    if (!first.m_TaskInfo.m_Materials.empty()) {
        const MaterialRecord& m = first.m_TaskInfo.m_Materials.front();
        sx = m.m_fScale[0];
        sy = m.m_fScale[1];
        sz = m.m_fScale[2];
    }
    // The layers are moved before any path is generated, and paths taken later in TakePaths follow
    // with the stored matrix.
    PlaceLayers(layers, printer, 1.0 + sx, 1.0 + sy, 1.0 + sz);

    std::vector<CScanLayer*> group;
    float groupHeight = -100000.0f;
    auto flushGroup = [&] {
        // Both generators return at once for an empty group, so the flush before the very first
        // layer does nothing.
        GenLayers(group, printer);
        for (CScanLayer* layer : group) layer->FreePaths();
        group.clear();
    };
    for (auto& layer : layers) {
        if (m_pProgress != nullptr) ++*m_pProgress;
        // The starting height of -100000 makes the first layer open a group.
        if (layer->m_fHeight > groupHeight + kGroupTolerance) {
            flushGroup();
            groupHeight = layer->m_fHeight;
        }
        // Paths are taken just before their group is generated and freed right after it, so only
        // one group's paths need to be held.
        TakePaths(*layer);
        group.push_back(layer.get());
        // A stop ends the loop after this layer; the group at hand and the job's end records are
        // still written, so the program stays closed.
        if (m_nStop != 0) break;
    }
    flushGroup();
    // The queued paths must be collected before the totals below are used.
    if (m_bEstimateOnly) FinishPendingPaths();

    CompileLineList(first.m_EndLines);
    EmitJobEnd(m_JobInfo.m_nFlags);
    if (m_pTextFile != nullptr) {
        std::fputs("SET 20 0;  close extrder1 heater\n", m_pTextFile);
        std::fputs("SET 21 0;  close extrder2 heater\n", m_pTextFile);
        std::fputs("SET 22 0;  close platform heater\n", m_pTextFile);
        std::fputs("JOG 10 Z40 ;Z axis up 40mm\n", m_pTextFile);
        std::fputs("M2 ; program end\n", m_pTextFile);
    }
    // The amounts were summed from extrusion and are scaled by density once, here. A slot without
    // a material record keeps its plain sum.
    const std::size_t slots = std::min(m_JobInfo.m_MaterialAmounts.size(), m_JobInfo.m_Materials.size());
    for (std::size_t i = 0; i < slots; ++i)
        m_JobInfo.m_MaterialAmounts[i] *= m_JobInfo.m_Materials[i].m_fDensity;
}

void CPrintJob::GenLayers(std::vector<CScanLayer*>& group, const PrinterInfo& printer) {
    if (m_nNozzle == 1)
        GenLayerGroup(group, printer);
    else
        GenNCCodeofLayers_MultiNozzle(group, printer);
}

void CPrintJob::EmitLayerStart(int n, float h) {
    // Stays set until the next path takes it, which then opens with the WAIT and SET lines.
    m_bLayerStart = true;
    const PrintParamBlock& w = m_TaskList.front()->m_PrintParam;
    // The platform cools in steps: with word 2 = 60 and word 3 = 10, layers up to 2 get 70, layer
    // 3 gets 65 and later ones 60.
    int t;
    if (n <= 2)
        t = SaturatedInt(GetParamWord(w, 2) + GetParamWord(w, 3));
    else if (n == 3)
        t = SaturatedInt(GetParamWord(w, 2) + 0.5f * GetParamWord(w, 3));
    else
        t = SaturatedInt(GetParamWord(w, 2));
    std::int32_t heightBits;
    // Variable 11 carries the float's bit pattern in an integer field, not a rounded height.
    std::memcpy(&heightBits, &h, sizeof heightBits);
    if (m_pTextFile == nullptr) {
        // The records of the lines below, without printing and reading them back: SET puts
        // its variable, M140 the platform's (59); t, a float's whole part, reads back as t.
        ProgCmd cmd;
        m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 10, n));
        m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 11, heightBits));
        m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 59, t));
        for (int v : {20, 21, 22}) m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, v, 1));
        m_ProgBuffer.Put(ProgCmd::MakeSetVar(cmd, 16, 2));
        return;
    }
    // These lines must give the same records in the same order as the direct branch above, or a
    // job would print differently when it also writes its text file.
    LineList lines;
    AddLine(lines, "SET %d %d\n", 10, n);
    AddLine(lines, "SET %d %d\n", 11, heightBits);
    AddLine(lines, "M140 S%d\n", t);
    for (int v : {20, 21, 22}) AddLine(lines, "SET %d 1\n", v);
    AddLine(lines, "SET %d 2\n", 16);
    CompileLineList(lines);
}

void CPrintJob::EmitPauseSequence() {
    LineList lines;
    AddLine(lines, "JOG 10 Z30\n");
    AddLine(lines, "OUT 4 1\n");
    AddLine(lines, "DWELL 500\n");
    AddLine(lines, "OUT 4 0\n");
    AddLine(lines, "SET %d 1\n", 12);
    // Variable 16 takes 3 here and 2 at every layer start.
    AddLine(lines, "SET %d %d\n", 16, 3);
    AddLine(lines, "JOG 10 Z0.2\n");
    CompileLineList(lines);
}

// Generates the group's layers by nearest start point and slows small, quick ones so that they
// have more time. The first layer supplies the layer number, the height and the lines put both
// before and after the group.
void CPrintJob::GenLayerGroup(std::vector<CScanLayer*>& group, const PrinterInfo& printer) {
    if (group.empty() || m_TaskList.empty()) return;
    CScanLayer* head = group.front();
    CompileLineList(head->m_LineLists[1]);
    // The layer number sits in the upper 16 bits of the flags; the unsigned cast keeps the shift
    // from carrying the sign along.
    EmitLayerStart(static_cast<int>(static_cast<std::uint32_t>(head->m_nFlags) >> 16), head->m_fHeight);

    float total = 0.0f;
    for (CScanLayer* layer : group) {
        // The flag serves as the visited mark of the loop below, so marks from an earlier run must
        // go first.
        layer->m_nFlags &= ~kLayerFlagGenerated;
        total += layer->m_fTime;
    }
    // Ten seconds is the point of balance: 2.5 s in all gives 2, while 40 s gives 0.5.
    const float f0 = std::sqrt(10.0f / total);

    // Each round marks one layer as generated, so a round always finds one that is left.
    for (std::size_t done = 0; done < group.size(); ++done) {
        CScanLayer* next = nullptr;
        double best = 1e30;
        for (CScanLayer* layer : group) {
            if ((layer->m_nFlags & kLayerFlagGenerated) != 0) continue;
            TaskPoint start;
            layer->GetStartPoint(start);
            // m_fGenX and m_fGenY move with every path, so the distance runs from where the
            // previous layer left the nozzle.
            const double dx = static_cast<double>(start.x) - m_fGenX;
            const double dy = static_cast<double>(start.y) - m_fGenY;
            const double d = dx * dx + dy * dy;
            // The null test accepts the first candidate whatever its distance, even one that is
            // not a number.
            if (next == nullptr || d < best) {
                next = layer;
                best = d;
            }
        }
        if ((next->m_nFlags & kLayerFlagPause) != 0) EmitPauseSequence();
        TaskPathList* paths = next->GetPaths();

        float lo[3], hi[3];
        next->GetBounds(lo, hi);
        const float extent = (hi[0] - lo[0]) + (hi[1] - lo[1]);
        // Width plus depth of 40 or more gives 1, and 10 or less gives 2.
        const float c = std::clamp(std::sqrt(40.0f / extent), 1.0f, 2.0f);
        float t4 = std::min(4.0f * next->m_fLayerThick, 2.0f);
        // Four times a thickness of 0.2 gives 0.8; a thickness of 0.1 gives 0.4, which is below
        // the limit and becomes 0.25.
        if (t4 < 0.5f) t4 = 0.25f;
        float k = c * f0 * t4;
        // A group without time (or without extent) counts as the smallest and quickest.
        k = std::isnan(k) ? 2.0f : std::clamp(k, 1.0f, 2.0f);
        // With c = 1, f0 = 2 and t4 = 0.8, k is 1.6 and the speed factor 0.625. The clamp keeps
        // the factor between 0.5 and 1, so layers are slowed and never sped up.
        const float factor = 1.0f / k;
        if (paths != nullptr) {
            for (TaskPath& path : *paths) {
                // Paths with flag 0x8 keep their full speed.
                path.m_fSpeedFactor = (path.m_nFlags & 0x8) != 0 ? 1.0f : factor;
                GenNCCodeofPath(path, printer);
            }
        }
        next->m_nFlags |= kLayerFlagGenerated;
        next->ReleasePaths();
    }
    CompileLineList(head->m_LineLists[1]);
}

// Turns one path into records and moves the job's nozzle position to its end. An estimate queues
// the path for the pool; otherwise the path is compiled here and followed by three progress
// records.
void CPrintJob::GenNCCodeofPath(TaskPath& path, const PrinterInfo& printer) {
    // After a stop, paths of a single point are left out as well as empty ones.
    if (m_nStop != 0 && path.m_Points.size() < 2) return;
    if (path.m_Points.empty()) return;
    CompileLineList(path.m_LineLists[0]);

    PathWalk walk;
    const auto& offsets = m_JobInfo.m_NozzleOffsets;
    if (!offsets.empty()) {
        // The cast turns a negative index into a very large one, so one comparison catches both
        // ends of the range.
        std::uint32_t index = static_cast<std::uint32_t>(path.m_nExtruderIndex);
        if (index >= offsets.size()) {
            std::printf("GenNCCodeofPath nozzleIdx out of range: %u\n", index);
            index = 0;
        }
        walk.shifted = true;
        std::copy(std::begin(offsets[index].m_fOffset), std::end(offsets[index].m_fOffset), walk.shift);
    }
    walk.accel = path.m_fAccel;
    // Slow paths, below 20, get a tenth more acceleration.
    if (path.m_fSpeed < 20.0f) walk.accel *= 1.1f;
    walk.extruder = path.m_nExtruderIndex;
    walk.temperature = path.m_nTemperature;
    walk.speed = path.m_fSpeed;
    walk.speedFactor = path.m_fSpeedFactor;
    walk.flags = path.m_nFlags;
    walk.layerStart = m_bLayerStart;
    // Cleared once taken, so only the first path of a layer opens with the layer-start lines.
    m_bLayerStart = false;
    walk.heightOffset = printer.m_dNozzleHeight + printer.m_dNozzleHeight2;
    walk.travelDelay = printer.m_dVar43;
    walk.travelDelay2 = printer.m_dVar54;
    walk.burstLimit = m_nBurstLimit;
    GenPosition at{m_fGenX, m_fGenY, m_fGenZ};
    // A negative index becomes very large here and fails the size checks below, so its extrusion
    // is not booked.
    const std::uint32_t material = static_cast<std::uint32_t>(path.m_nMaterialIndex);

    // A job with a text file stays on this thread, because its lines must reach the file in order.
    if (m_bEstimateOnly && m_pTextFile == nullptr) {
        // The lines are made on the pool with their compiling; here only where the path
        // leaves the nozzle and what it extrudes.
        PendingPath pending;
        pending.walk = walk;
        // The start position is stored with the path, since the worker runs after the job's
        // position has moved on.
        pending.startX = at.x;
        pending.startY = at.y;
        pending.startZ = at.z;
        // Must come before the points are moved into the queue entry.
        const PathEnd end = WalkPath<false>(walk, path.m_Points.data(), path.m_Points.size(), at, nullptr);
        m_fGenX = at.x;
        m_fGenY = at.y;
        m_fGenZ = at.z;
        if (material < m_JobInfo.m_MaterialAmounts.size())
            m_JobInfo.m_MaterialAmounts[material] += static_cast<float>(end.extrusion);
        // The progress records below are not kept either.
        ++m_nUndrawnRecords;
        m_pPendingPrinter = &printer;
        // About the number of lines the path makes.
        m_nPendingLines += path.m_Points.size() + 4;
        pending.points = std::move(path.m_Points);
        pending.travelTime = end.travelTime;
        m_PendingPaths.push_back(std::move(pending));
        if (m_nPendingLines >= kPendingLineBatch) StartPendingPaths();
        CompileLineList(path.m_LineLists[1]);
        return;
    }

    PathEnd end;
    double compiled = 0.0;
    if (m_pTextFile != nullptr) {
        PathLines lines;
        lines.Fixed(";------------\n");
        AddLine(lines.text, ";Path-- flag:%d, ID:%d, Mat:%d, extruder:%d\n", path.m_nFlags, path.m_nKind,
                path.m_nMaterialIndex, path.m_nExtruderIndex);
        end = WalkPath<true>(walk, path.m_Points.data(), path.m_Points.size(), at, &lines);
        // The text is kept whole here, because the same lines go to the file and into the program.
        compiled = CompileLines(lines.text, &printer, &path);
    } else {
        // The lines are compiled as they are made; nothing in making them draws rand(), so
        // the records are those of compiling them afterwards.
        CMotionProgam program;
        PrepareProgram(program, &printer);
        program.segments.reserve(path.m_Points.size());
        PathLines lines(program);
        lines.Fixed(";------------\n");
        end = WalkPath<true>(walk, path.m_Points.data(), path.m_Points.size(), at, &lines);
        // The planner still holds queued moves at this point; without the flush their records and
        // their time would be missing.
        program.FlushPlanner();
        compiled = TakeProgram(program);
    }
    m_fGenX = at.x;
    m_fGenY = at.y;
    m_fGenZ = at.z;
    const double travelTime = end.travelTime;
    const double extrusion = end.extrusion;
    const double pathTime = compiled + travelTime;
    m_JobInfo.m_fPrintTime += static_cast<float>(pathTime);
    if (material < m_JobInfo.m_MaterialAmounts.size())
        m_JobInfo.m_MaterialAmounts[material] += static_cast<float>(extrusion);

    // Progress: elapsed milliseconds, seconds left, percent done of the planned time. A
    // throw-away estimate job plans 0 seconds; its percent is 0 rather than a division by 0.
    const double printTime = m_JobInfo.m_fPrintTime;
    const double planned = m_fPlannedTime;
    // The time left never falls below 10 s, so the percent stops short of 100. With 1000 s
    // planned, 250 s printed gives 750 s and 25 percent, and at the end it stays at 10 s and 99
    // percent.
    const double remaining = std::max(10.0, planned - printTime);
    const int percent = planned > 0.0 ? SaturatedInt((planned - remaining) * 100.0 / planned) : 0;
    ProgCmd base;
    // Drawn once and copied, so the three records share their random filling; FinishPendingPaths
    // relies on that count.
    ProgCmd::Randomize(base);
    ProgCmd cmd = base;
    cmd.m_nCode = ProgCmd::kSetVar;
    cmd.SetInt(1, 210);
    cmd.SetInt(2, SaturatedInt(printTime * 1000.0));
    m_ProgBuffer.Put(cmd);
    cmd = base;
    cmd.m_nCode = ProgCmd::kSetVar;
    cmd.SetInt(1, 77);
    cmd.SetInt(2, SaturatedInt(remaining));
    m_ProgBuffer.Put(cmd);
    cmd = base;
    cmd.m_nCode = ProgCmd::kSetVar;
    cmd.SetInt(1, 76);
    cmd.SetInt(2, percent);
    m_ProgBuffer.Put(cmd);

    CompileLineList(path.m_LineLists[1]);
}

// Sorts the group's layers by nozzle and prints each nozzle's share in one go, so a height needs
// at most one switch per nozzle.
void CPrintJob::GenNCCodeofLayers_MultiNozzle(std::vector<CScanLayer*>& group, const PrinterInfo& printer) {
    if (group.empty()) return;
    const float h = group.front()->m_fHeight;
    const int nozzles = std::max(1, m_nNozzle);
    // A layer on a nozzle the job does not have prints with the first one, as its path
    // offsets do.
    std::vector<std::vector<CScanLayer*>> buckets(static_cast<std::size_t>(nozzles));
    for (CScanLayer* layer : group) {
        const int k =
            layer->m_nNozzleIndex >= 0 && layer->m_nNozzleIndex < nozzles ? layer->m_nNozzleIndex : 0;
        buckets[static_cast<std::size_t>(k)].push_back(layer);
    }
    int counted = 0;
    const int start = m_nCurNozzle >= 0 && m_nCurNozzle < nozzles ? m_nCurNozzle : 0;
    for (int step = 0; step < nozzles; ++step) {
        // Starts with the nozzle in use, which saves a switch: with three nozzles and nozzle 1
        // active, the order is 1, 2, 0.
        const int k = (start + step) % nozzles;
        auto& bucket = buckets[static_cast<std::size_t>(k)];
        if (bucket.empty()) continue;
        // -1 means no nozzle has been used yet, so the first one needs no switch.
        if (m_nCurNozzle != -1 && m_nCurNozzle != k) {
            NozzleSwitch(m_nCurNozzle, k, bucket.front(), printer, h);
            ++counted;
        }
        // A raft layer counts like a switch, which keeps the extra round below from running for
        // it.
        if ((bucket.front()->m_nFlags & kLayerFlagRaftTask) != 0) ++counted;
        m_nCurNozzle = k;
        GenLayerGroup(bucket, printer);
    }
    // Without a switch at this height the auxiliary layers would fall behind the print, so a round
    // to the other nozzle and back prints them anyway.
    if (counted == 0) NozzleSwitch(m_nCurNozzle, m_nCurNozzle, nullptr, printer, h);
}

// Compiles the switch lines and prints the auxiliary layers of both nozzles at height h. Printing
// each one around the switch gives the nozzles a place to settle away from the part.
void CPrintJob::NozzleSwitch(int from, int to, CScanLayer* target, const PrinterInfo& printer, float h) {
    ScanLayerList* aux = FirstAuxLayers(m_TaskList);
    if (aux == nullptr) return;
    int n = from;
    LineList lines;
    if (from == to) {
        // When the nozzle stays the same, the round goes through another one: n becomes that
        // nozzle and its switch lines come first. The branch below then prints its auxiliary layer
        // and switches back.
        n = FindOtherNozzleSwitchCode(*aux, from, lines);
        if (n >= 0) CompileLineListNL(lines, printer);
    }
    // From nozzle 1 to 0 the switch comes first, so the auxiliary layer of nozzle 1 is printed
    // with the temperature of nozzle 0.
    if (from == 1 && to == 0) {
        GetSwitchCode(target, *aux, 0, lines);
        CompileLineListNL(lines, printer);
        PrintAuxLayer(1, 0, printer, h);
    } else {
        // Printed before the switch, while nozzle n is still the active one.
        PrintAuxLayer(n, n, printer, h);
        GetSwitchCode(target, *aux, to, lines);
        CompileLineListNL(lines, printer);
    }
    PrintAuxLayer(to, to, printer, h);
    // Raised after both auxiliary layers, so the two share one index for their feed and speed.
    ++m_nSwitchCount;
}

void CPrintJob::PrintAuxLayer(int a, int b, const PrinterInfo& printer, float h) {
    ScanLayerList* aux = FirstAuxLayers(m_TaskList);
    if (aux == nullptr) return;
    CScanLayer* source = FindAuxLayer(*aux, a);
    if (source == nullptr) return;
    CScanLayer copy;
    // Works on a copy, because the stored layer serves every height and would otherwise gather
    // each round's shift and scaling.
    copy.CopyFrom(*source);
    if (copy.GetPaths() == nullptr) return;
    copy.m_nStoreMode = CScanLayer::SCANLAYER_IN_MEM;
    if (a != b) {
        CScanLayer* other = FindAuxLayer(*aux, b);
        TaskPathList* otherPaths = other != nullptr ? other->GetPaths() : nullptr;
        // The first path's temperature stands for the whole layer.
        if (otherPaths != nullptr && !otherPaths->empty())
            copy.ModifyTemperature(otherPaths->front().m_nTemperature);
        if (other != nullptr) other->ReleasePaths();
    }
    float scale = 0.0f, speed = -1.0f;
    CalcAuxiFeedAndSpeed(m_nSwitchCount, h, scale, speed);
    copy.ModifyFeedSpeed(scale, speed);
    // Lifts the copy from its own height to h. The height field is set separately below, since
    // EmitLayerStart reports it.
    const float shift[3] = {0.0f, 0.0f, h - copy.m_fHeight};
    copy.Offset(shift);
    copy.m_fHeight = h;
    // A group of one layer reuses the normal generation, including its layer-start records.
    std::vector<CScanLayer*> alone{&copy};
    GenLayerGroup(alone, printer);
}

void CPrintJob::CalcAuxiFeedAndSpeed(int index, float h, float& scale, float& speed) {
    const CPathPlan& first = *m_TaskList.front();
    const PrintParamBlock& w = first.m_PrintParam;
    const bool onRaft = (m_JobInfo.m_nFlags & kTaskFlagOnRaft) != 0;
    // The thickness changes only when h rises, so both auxiliary layers of a switch share it. With
    // the last height at 0.4 and h at 0.6 it is 0.2, and the scale starts at 0.8.
    if (h > m_fLastAuxHeight) {
        if (m_fLastAuxHeight > -2147483648.0f)
            m_fAuxThick = h - m_fLastAuxHeight;
        else
            m_fAuxThick = onRaft ? first.m_TaskInfo.m_fLayerThick : GetParamWord(w, 25);
        m_fLastAuxHeight = h;
    }
    scale = m_fAuxThick * 4.0f;
    speed = -1.0f;
    if (onRaft) {
        // On a raft only the first switch is treated apart; later ones keep the plain scale and a
        // speed of -1.
        if (index == 0) {
            scale *= 1.3f;
            speed = GetParamWord(w, 35);
        }
        return;
    }
    // The first switches get extra feed that fades out, 2.0 and then 1.3 times, with speeds from
    // words 35 to 38. From index 4 on the speed stays at -1.
    switch (index) {
        case 0:
            scale *= 2.0f;
            speed = GetParamWord(w, 35);
            break;
        case 1:
            scale *= 1.3f;
            speed = GetParamWord(w, 36);
            break;
        case 2:
            speed = GetParamWord(w, 37);
            break;
        case 3:
            speed = GetParamWord(w, 38);
            break;
        default:
            break;
    }
}
