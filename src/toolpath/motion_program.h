#pragma once
// The compiler of the printer's command language: G-code moves and settings, M-code
// machine functions and one-to-one text commands (SET, WAIT, JOG, LINE, DWELL, OUT, ...)
// become ProgCmd records. Runs of extruding XY moves are queued, their corners rounded into
// short arcs, given a speed profile under acceleration limits, and emitted as code-4 step
// series of about `minPeriod` per timer period.
//
// Units: mm, mm/s (F words in mm/min), mm/s², seconds; axes 0 X, 1 Y, 2 Z, 3 E (called A
// in the text commands). -1e10 marks a value that is not given or a position not known.
// One instance serves one compilation on the caller's thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolpath/prog_cmd.h"

inline constexpr int kAxisCount = 8;
inline constexpr int kMaxLineWords = 10;
inline constexpr int kMaxLineLength = 127;
inline constexpr int kTextCommandNumber = 1000;
inline constexpr float kNotGiven = -1e10f;

struct GCodeWord {
    char letter = 0;
    std::int32_t intValue = 0;
    float value = 0.0f;
};

struct GCodeLine {
    std::int32_t wordCount = 0;
    GCodeWord words[kMaxLineWords];
    float X = kNotGiven, Y = kNotGiven, Z = kNotGiven, E = kNotGiven, F = kNotGiven, S = kNotGiven,
          T = kNotGiven, P = kNotGiven, I = kNotGiven, J = kNotGiven, D = kNotGiven, H = kNotGiven,
          R = kNotGiven;
    char text[kMaxLineLength + 1] = {};
};

// A queued move carries the axes the planner moves: X, Y, Z and E.
inline constexpr int kSegmentAxes = 4;

struct MotionSegment {
    float start[kSegmentAxes];
    float end[kSegmentAxes];
    float nominalSpeed;
    float entrySpeed;
    float exitSpeed;
    float acceleration;
    float deceleration;
};

// The value ParseLine reads from `value` printed with "%.Nf" (N = `decimals`, 0 to 4), found
// without the text: the decimal that printf gives (the exact binary value rounded half to
// even), read back to the nearest double and then to float, with the sign of a negative
// value that prints as zero. False for a value that is not finite or not below 1e11.
bool PrintedDecimalValue(double value, int decimals, float& out);
// PrintedDecimalValue for a value whose scaled magnitude lies on a half, where the binary
// value itself decides the rounding.
bool PrintedDecimalOnHalf(double value, int decimals, float& out);
// PrintedDecimalValue with the decimals known where it is called: the path generator asks
// it for every number of every line, and PrintedDecimalValue is made of these.
template <int kDecimals>
inline bool PrintedDecimal(double value, float& out) {
    static_assert(kDecimals >= 0 && kDecimals <= 4);
    constexpr double kScale = kDecimals == 0   ? 1.0
                              : kDecimals == 1 ? 10.0
                              : kDecimals == 2 ? 100.0
                              : kDecimals == 3 ? 1000.0
                                               : 10000.0;
    if (!(std::fabs(value) < 1e11)) return false;
    // Below 1e15 a whole number and a half are doubles, so rounding keeps the product
    // |value| 10^d on its side of every half (a product on a half itself may have come from
    // either side): off a half, the nearest whole number to the rounded product is the
    // printed digits. The whole part and the fraction are exact there.
    const double t = std::fabs(value) * kScale;
    const auto whole = static_cast<std::int64_t>(t);
    const double fraction = t - static_cast<double>(whole);
    if (fraction == 0.5) return PrintedDecimalOnHalf(value, kDecimals, out);
    const auto digits = static_cast<double>(whole + (fraction > 0.5 ? 1 : 0));
    const double magnitude = digits / kScale;
    out = static_cast<float>(std::signbit(value) ? -magnitude : magnitude);
    return true;
}
// The named field of a word after the first (F in mm/s from mm/min); other letters are
// left out.
void SetLineWord(GCodeLine& line, char letter, float value);

// Whether scale × tan(π/2 − phi), phi in [0.01, π/2), is surely above `limit`, so that the
// smaller of the two is `limit`, without taking the tangent: tan(π/2 − φ) = cot φ ≥ 1/φ − φ/2
// there, and the 1 % margin is far above the float tangent's rounding.
bool TangentSurelyAbove(float scale, float phi, float limit);
// TangentSurelyAbove for the float angle π − acos(cosTheta), told without the arc cosine from
// a bound of the angle, for angles up to 1; false where the bound cannot tell.
bool TangentSurelyAboveAtCosine(float scale, float cosTheta, float limit);

// Where the turn φ = π − acos(cosTheta) of a junction surely lies against the planner's
// thresholds, found without the arc cosine: the cosine is compared with those of the
// thresholds moved 1e-4 radians outward, far beyond the float arc cosine's rounding. kTurnNear
// when it is too close to tell or between them (the arc cosine decides).
enum TurnClass : int {
    kTurnNear,
    kTurnBelowHundredth,      // φ < 0.01, so also below π/10
    kTurnBelowTenthPi,        // φ < π/10: not rounded
    kTurnAtLeastHalfPi,       // φ ≥ π/2: the junction stops
    kTurnAboveLargestRounded  // φ > 0.8 π: not rounded, and stops
};
TurnClass ClassifyTurn(float cosTheta);
// Whether the arc rounding the corner from c into n steps clockwise: the direction of n,
// taken as an angle on from c's angle a1 (atan2 of c's XY direction), lies more than π
// beyond it. ArcTurnsBack tells the same from the cross product of the directions where
// the turn is clearly away from 0 and π (lc, ln: their XY lengths) and asks the angles
// otherwise.
bool ArcTurnsBackByAngles(const MotionSegment& n, float a1);
bool ArcTurnsBack(const MotionSegment& c, const MotionSegment& n, float a1, float lc, float ln);

class CMotionProgam {
public:
    CMotionProgam();
    virtual ~CMotionProgam() = default;
    CMotionProgam(const CMotionProgam&) = delete;
    CMotionProgam& operator=(const CMotionProgam&) = delete;

    void SetCornerParams();
    // Returns the word count; 0 when the line yields nothing. Lines are cut at 127
    // characters and 10 words.
    static int ParseLine(const char* text, GCodeLine& line);
    // Compiles every parsed line, then flushes the planning queue; 1.
    int Compile(const float* startPositions);
    // One parsed line as Compile takes it; moves stay queued until FlushPlanner.
    void CompileLine(const GCodeLine& line);
    // Appends every line of the file that yields something; returns their number.
    int ReadGCodeFile(std::FILE* file);
    // Writes the records of a G-code file as bare 20-byte records; returns the lines used.
    long GCodeFile2ProgCmdFile(std::FILE* pGCodeFile, std::FILE* pPROGCMDFile, const float* scales,
                               int timerFreq);
    // -1 the G-code file cannot be opened, -2 the output cannot be created, -3 it could not be
    // written whole (an old output file is kept then).
    int ConvertGCodeFile(const std::string& gcodePath, const std::string& outputPath, const float* scales,
                         int timerFreq);
    // The records stay in `output`.
    unsigned CompileCmds(const std::vector<std::string>& cmds, const float* scales, int timerFreq);

    // The pieces of the compiler, public for the callers that drive it line by line.
    void CompileG(const GCodeLine& line);
    void CompileM(const GCodeLine& line);
    void CompileTextCommand(const GCodeLine& line);
    // A G0 (number 0) or G1 (1) line's move: X, Y, Z and E, kNotGiven where the line has
    // none, and the feed in mm/s (kNotGiven without F); as CompileG takes the line.
    void CompileMove(int number, const float values[4], float feed);
    void RapidMove(const float values[4], float feed);
    void LinearMove(const float values[4], float feed);
    // A G1 line with X, Y and E and no other word, queued as LinearMove queues it; false
    // (nothing done) when a value reads as not given, which LinearMove takes another way.
    bool QueueXYE(float x, float y, float e) {
        if (x == kNotGiven || y == kNotGiven || e == kNotGiven) return false;
        const float values[4] = {x, y, kNotGiven, e};
        QueueSegment<true>(values);
        return true;
    }
    void FlushPlanner();
    void RoundCorners();
    void LimitJunctionSpeed(MotionSegment& a, MotionSegment& b);
    // The same with the segments' XY lengths given.
    void LimitJunctionSpeed(MotionSegment& a, MotionSegment& b, float la, float lb);
    // Target (x, y, e amount), start and end velocity (x, y, e), time.
    void EmitInterpolation(const float target[3], const float va[3], const float vb[3], float t);

    float axisScale[kAxisCount];
    std::uint8_t absoluteAxis[kAxisCount];
    float position[kAxisCount];
    float axisOffset[kAxisCount];
    float feedRate = 10.0f;
    float acceleration = 1000.0f;
    float deceleration = 1000.0f;
    std::vector<MotionSegment> segments;
    // Scratch of FlushPlanner: RoundCorners' output buffer and the segments' lengths.
    std::vector<MotionSegment> spareSegments;
    std::vector<float> segmentLengths;
    std::vector<GCodeLine> lines;
    std::vector<ProgCmd> output;
    float minPeriod = 0.0005f;
    std::int32_t timerFrequency = 20000000;
    float lastX = -100000.0f;
    float lastY = -100000.0f;
    float pendingTime = 0.0f;
    float totalTime = 0.0f;
    float eSteps = 0.0f;
    float cornerRadius = 0.2f;
    float cornerSpeedFactor = 8.0f;
    float centripetalFactor = 1.0f;
    // Off: only the time is wanted. No record is kept and no rand() is drawn; the records
    // that would have been randomized are counted, so that the caller can draw for them.
    bool keepRecords = true;
    long unrandomizedRecords = 0;

private:
    // The queued move of a G1 line without Z: X, Y and E where given (all three with
    // kXYEGiven), the others staying.
    template <bool kXYEGiven>
    void QueueSegment(const float values[4]) {
        MotionSegment seg;
        std::copy(position, position + kSegmentAxes, seg.start);
        std::copy(position, position + kSegmentAxes, seg.end);
        // X, Y and E; Z is not queued.
        for (int axis : {0, 1, 3}) {
            if (!kXYEGiven && values[axis] == kNotGiven) continue;
            seg.end[axis] =
                absoluteAxis[axis] != 0 ? values[axis] + axisOffset[axis] : values[axis] + position[axis];
        }
        seg.nominalSpeed = seg.entrySpeed = seg.exitSpeed = feedRate;
        seg.acceleration = acceleration;
        seg.deceleration = deceleration;
        const float dx = seg.end[0] - seg.start[0];
        const float dy = seg.end[1] - seg.start[1];
        if (std::sqrt(dx * dx + dy * dy) > 0.001f) segments.push_back(seg);
        std::copy(std::begin(seg.end), std::end(seg.end), position);
    }
    void Put(const ProgCmd& cmd) {
        if (keepRecords) output.push_back(cmd);
    }
    // A record of `code` with its unused words randomized (counted when no record is kept).
    ProgCmd Fresh(int code);
    void PutSetVar(int variable, int value);
    // A code-3 pair: X and Y, then Z and E.
    void PutMovePair(const float speed[4], const float value[4]);
    void PutTwoInts(int code, int a, int b);
    void PutWait(int variable, int value, int comparison);
    void PrepareFileRun(const float* scales, int timerFreq);
    // l: the segment's XY length.
    void EmitSegmentProfile(const MotionSegment& s, float l);
    // Without records: a piece of n periods (more than one record) from the position to
    // `target` (X, Y) between a segment's ends, with the E amount of the whole piece, held
    // back time included as PiecePeriods gave n.
    void SplitPieceTimeOnly(const float target[2], float t, float eAmount, int n);
    // The periods of a piece of t seconds after the time held back, that sum in `total`; 0
    // when the piece is held back too (its time then waits for the next) or cannot be emitted.
    int PiecePeriods(float t, float& total);
    // Whether no X or Y step position of a piece between the segment's ends can leave the
    // records' 32-bit fields.
    bool StepsSurelyFit(const MotionSegment& s) const;
    bool AppendParsed(const char* text);
};
