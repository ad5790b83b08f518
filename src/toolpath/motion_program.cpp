/*
 * Turns G-code and one-letter text commands into fixed-size printer records. Text goes through
 * ParseLine into a GCodeLine, the parsed lines collect in lines, and Compile walks them and leaves
 * the records in output. Position, the absolute or relative mode of each axis, offsets and feed
 * rate live in the object and carry over from line to line and from one Compile to the next. G1
 * moves in X and Y are queued as segments instead of being emitted at once, so code that emits
 * another record or changes a mode first calls FlushPlanner to keep the program order. The file
 * and list entry points call PrepareFileRun first and clear lines after each Compile, since
 * Compile does not clear them.
 */
#include "toolpath/motion_program.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/replace_file.h"
#include "platform/zq_assert.h"
#include "toolpath/step_series.h"

// The compiler's quantities are floats and its arithmetic on them is float arithmetic:
// the records are what the printer runs. A double slipping in is a build error.
#pragma GCC diagnostic error "-Wdouble-promotion"

namespace {

// Speed put in G0 records whatever F says. Its sign is set per axis in RapidMove.
constexpr float kRapidSpeed = 10000.0f;
constexpr int kEqualsOperator = '=';
// Axes by their slot in a move (z is slot 2).
constexpr int kAxisE = 3;

// An exact compare with the sentinel, so a word with value 0 counts as given. Tests such as feed >
// 0 are stricter and also turn down zero and negative values.
bool Given(float v) {
    return v != kNotGiven;
}

bool IsWordSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}
bool IsTokenSeparator(char c) {
    return c == ' ' || c == ',';
}

// Runs of separators give no empty tokens: "S 12,,5" becomes S, 12 and 5. Newline and tab are not
// separators here, so the last token can keep its line end, at which the number readers stop.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text; *p != '\0'; ++p) {
        if (IsTokenSeparator(*p)) {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // token is built in it.
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// A decimal integer as atoi reads it, saturated instead of overflowing.
int ReadInt(const std::string& token) {
    const long long v = std::strtoll(token.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// SET values: "0X1F" is hexadecimal (upper-case X and digits only), anything else decimal.
int ReadSetValue(const std::string& token) {
    if (token.size() >= 2 && token[1] == 'X') {
        std::uint32_t v = 0;
        for (std::size_t i = 2; i < token.size(); ++i) {
            const char c = token[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            v = v * 16u + static_cast<std::uint32_t>(d);
        }
        // The digits gather in an unsigned value, where overflow wraps, and the bit pattern is
        // then taken as signed: "0XFFFFFFFF" becomes -1.
        return static_cast<std::int32_t>(v);
    }
    return ReadInt(token);
}

}  // namespace

// The number of decimals is a template argument of PrintedDecimal, so a runtime count has to be
// mapped case by case. A count outside 0 to 4 returns false and leaves out untouched.
bool PrintedDecimalValue(double value, int decimals, float& out) {
    switch (decimals) {
        case 0:
            return PrintedDecimal<0>(value, out);
        case 1:
            return PrintedDecimal<1>(value, out);
        case 2:
            return PrintedDecimal<2>(value, out);
        case 3:
            return PrintedDecimal<3>(value, out);
        case 4:
            return PrintedDecimal<4>(value, out);
        default:
            return false;
    }
}

// Works out in integers what printing value with this many decimals and reading it back would
// give, so exact ties are decided without rounding error. Example: 0.125 with 2 decimals has
// mantissa 2^52 and shift 53; the product 25 * 2^52 gives q = 12 with a rest of exactly half, q is
// even, and the result is 0.12.
bool PrintedDecimalOnHalf(double value, int decimals, float& out) {
    static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000};
    // 10^d = 5^d 2^d: the power of two joins the shift below.
    static constexpr std::uint64_t kOddScales[] = {1, 5, 25, 125, 625};
    // The negated comparison also turns down NaN. The limit of 1e11 is what keeps the shift and
    // the product within the bounds that the code below relies on.
    if (decimals < 0 || decimals > 4 || !(std::fabs(value) < 1e11)) return false;
    // |value| = mantissa / 2^shift exactly, with the mantissa of the binary value; below
    // 1e11 the shift is at least 16.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FFu);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // Normal numbers have an implicit leading bit that is not stored. Subnormals have none and use
    // exponent 1, hence the two tests of biased.
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    // mantissa 10^d / 2^shift = mantissa 5^d / 2^(shift - d); the product is below 2^63 and
    // the shift at least 12, so the quotient by it, rounded half to even, is the printed digits.
    const int shift = 1075 - (biased != 0 ? biased : 1) - decimals;
    const std::uint64_t product = mantissa * kOddScales[decimals];
    std::uint64_t q = 0;
    if (shift < 64) {
        q = product >> shift;
        const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        // A tie goes to the even digit: 0.125 stays at 12 hundredths, while 0.375 gives q = 37
        // with a rest of half and moves up to 38.
        if (rest > half || (rest == half && (q & 1u) != 0)) ++q;
    }
    // Past 63 the product is below half of 2^shift: the digits are all 0.
    // q < 1e15 is exact as a double, so the division is the correctly rounded read-back.
    const double magnitude = static_cast<double>(q) / static_cast<double>(kScales[decimals]);
    // The sign comes from the sign bit and not from a comparison, so a small negative value that
    // rounds to zero keeps its minus, as a printed "-0.00" does when read back.
    out = static_cast<float>(std::signbit(value) ? -magnitude : magnitude);
    return true;
}

// Expects an upper-case letter. A letter without a field is ignored here and stays available in
// the words of the line.
void SetLineWord(GCodeLine& line, char letter, float value) {
    switch (letter) {
        case 'X':
            line.X = value;
            break;
        case 'Y':
            line.Y = value;
            break;
        case 'Z':
            line.Z = value;
            break;
        case 'E':
            line.E = value;
            break;
        case 'F':
            // F is given per minute and kept per second, the unit in which LinearMove divides
            // distance by feed rate: F1800 is stored as 30.
            line.F = value / 60.0f;
            break;
        case 'S':
            line.S = value;
            break;
        case 'T':
            line.T = value;
            break;
        case 'P':
            line.P = value;
            break;
        case 'I':
            line.I = value;
            break;
        case 'J':
            line.J = value;
            break;
        case 'D':
            line.D = value;
            break;
        case 'H':
            line.H = value;
            break;
        case 'R':
            line.R = value;
            break;
        default:
            break;
    }
}

// Axes start absolute and positions start as not given. LinearMove calculates with position
// without testing for that, so a start must come first from Compile's argument, PrepareFileRun,
// homing or an absolute move.
CMotionProgam::CMotionProgam() {
    std::fill(std::begin(axisScale), std::end(axisScale), 100.0f);
    std::fill(std::begin(absoluteAxis), std::end(absoluteAxis), std::uint8_t{1});
    std::fill(std::begin(position), std::end(position), kNotGiven);
    std::fill(std::begin(axisOffset), std::end(axisOffset), 0.0f);
}

// Source of the records built in this code. With keepRecords off the randomizing is skipped and
// counted instead. The code is set last so that it holds whatever Randomize has put in the record.
ProgCmd CMotionProgam::Fresh(int code) {
    ProgCmd cmd;
    if (keepRecords)
        ProgCmd::Randomize(cmd);
    else
        ++unrandomizedRecords;
    cmd.m_nCode = code;
    return cmd;
}

void CMotionProgam::SetCornerParams() {
    cornerRadius = 0.2f;
    cornerSpeedFactor = 8.0f;
    centripetalFactor = 1.0f;
}

// Returns the number of words, or 0 for a line with nothing to compile: null, blank, or just a
// comment. The line is reset first, so fields without a word stay at their defaults. A line
// starting with G or M in either case is split into words; other text is kept whole for
// CompileTextCommand.
int CMotionProgam::ParseLine(const char* text, GCodeLine& line) {
    line = GCodeLine{};
    if (text == nullptr) return 0;
    // Longer lines are cut: the program never writes them, files are read in such pieces.
    std::string s(text, strnlen(text, kMaxLineLength));
    std::size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) return 0;
    s.erase(0, begin);
    // Comments are cut before the kind of line is decided, so text commands lose theirs as well.
    const std::size_t comment = s.find(';');
    if (comment == 0) return 0;
    if (comment != std::string::npos) s.erase(comment);
    if (s.empty()) return 0;

    const char first = s[0];
    if (first == 'G' || first == 'M' || first == 'g' || first == 'm') {
        std::size_t i = 0;
        // Words past kMaxLineWords are dropped without an error.
        while (i < s.size() && line.wordCount < kMaxLineWords) {
            while (i < s.size() && IsWordSeparator(s[i])) ++i;
            if (i >= s.size()) break;
            std::size_t j = i;
            while (j < s.size() && !IsWordSeparator(s[j])) ++j;
            const std::string word = s.substr(i, j - i);
            i = j;
            GCodeWord& w = line.words[line.wordCount++];
            char letter = word[0];
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
            w.letter = letter;
            // A letter alone reads as 0 and so counts as given: "G28 X" homes X just like "G28
            // X0". A space after the letter splits the word, so "X 10" also sets X to 0.
            w.value = word.size() > 1 ? static_cast<float>(std::atof(word.c_str() + 1)) : 0.0f;
            w.intValue = TruncToInt32(w.value);
            // The first word is the command itself and must not land in a parameter field.
            if (line.wordCount > 1) SetLineWord(line, letter, w.value);
        }
        return line.wordCount;
    }
    if (first == '\n') return 0;
    // A text command is dressed up as an M word with a reserved number, so CompileLine needs no
    // separate kind of line and flushes the planner for it like for other M commands.
    line.wordCount = 1;
    line.words[0].letter = 'M';
    line.words[0].intValue = kTextCommandNumber;
    line.words[0].value = static_cast<float>(kTextCommandNumber);
    // The copy leaves the last byte of the buffer alone and writes no terminator; the end of the
    // text comes from the reset at the top of the function.
    std::memcpy(line.text, s.data(), std::min(s.size(), sizeof line.text - 1));
    return 1;
}

// A null start keeps the positions reached so far, which is how batches of one file continue each
// other. Otherwise the array must hold kAxisCount values. The lines stay in place, so a caller
// that does not clear them compiles them again next time.
int CMotionProgam::Compile(const float* startPositions) {
    if (startPositions != nullptr) std::copy(startPositions, startPositions + kAxisCount, position);
    segments.reserve(lines.size());
    for (const GCodeLine& line : lines) CompileLine(line);
    // Segments still queued from a run of G1 at the end would otherwise not reach the output of
    // this call.
    FlushPlanner();
    return 1;
}

void CMotionProgam::CompileLine(const GCodeLine& line) {
    if (line.wordCount <= 0) return;
    const GCodeWord& cmd = line.words[0];
    if (cmd.letter == 'M') {
        // Queued moves have to come before the records of this command, and before it changes
        // state such as acceleration or offsets. G lines are not flushed here, because a G1 may
        // extend the queued run.
        FlushPlanner();
        if (cmd.intValue == kTextCommandNumber)
            CompileTextCommand(line);
        else
            CompileM(line);
    } else if (cmd.letter == 'G') {
        CompileG(line);
    }
}

// Four axes take two records, slots 0 and 1 in the first and 2 and 3 in the second, each as speed,
// value, speed, value. A negative speed marks its value as an absolute target; a positive one
// marks a distance.
void CMotionProgam::PutMovePair(const float speed[4], const float value[4]) {
    for (int half = 0; half < 2; ++half) {
        ProgCmd cmd = Fresh(ProgCmd::kMove);
        cmd.SetFloat(1, speed[2 * half]);
        cmd.SetFloat(2, value[2 * half]);
        cmd.SetFloat(3, speed[2 * half + 1]);
        cmd.SetFloat(4, value[2 * half + 1]);
        Put(cmd);
    }
}

void CMotionProgam::PutWait(int variable, int value, int comparison) {
    ProgCmd cmd = Fresh(ProgCmd::kWaitVar);
    cmd.SetInt(1, variable);
    cmd.SetInt(2, value);
    cmd.SetInt(3, comparison);
    Put(cmd);
}

void CMotionProgam::PutTwoInts(int code, int a, int b) {
    ProgCmd cmd = Fresh(code);
    cmd.SetInt(1, a);
    cmd.SetInt(2, b);
    Put(cmd);
}

void CMotionProgam::PutSetVar(int variable, int value) {
    PutTwoInts(ProgCmd::kSetVar, variable, value);
}

void CMotionProgam::CompileG(const GCodeLine& line) {
    const int number = line.words[0].intValue;
    if (number == 0 || number == 1) {
        const float values[4] = {line.X, line.Y, line.Z, line.E};
        CompileMove(number, values, line.F);
        return;
    }
    // G0 and G1 have already returned and decide for themselves about flushing. The codes below
    // emit records or change modes that must not affect moves queued earlier.
    FlushPlanner();
    switch (number) {
        case 4: {
            // A dwell without a positive time would carry no value: nothing is emitted.
            int ms = -1;
            if (line.P > 0) ms = TruncToInt32(line.P);
            // P is in milliseconds and S in seconds. S is read second and wins when both are
            // positive: P500 S2 dwells 2000.
            if (line.S > 0) ms = TruncToInt32(line.S * 1000.0f);
            if (ms < 0) break;
            ProgCmd cmd = Fresh(ProgCmd::kDwell);
            cmd.SetInt(1, ms);
            Put(cmd);
            break;
        }
        case 28: {
            const float values[3] = {line.X, line.Y, line.Z};
            for (int axis = 0; axis < 3; ++axis) {
                // Axes that the line does not name are left alone.
                if (!Given(values[axis])) continue;
                ProgCmd cmd = Fresh(ProgCmd::kHome);
                cmd.SetInt(1, axis);
                cmd.SetFloat(2, 10.0f);
                // A zero, as in G28 X0 or a bare X, is sent as 1, while another value such as X-1
                // goes through unchanged.
                cmd.SetFloat(3, values[axis] == 0.0f ? 1.0f : values[axis]);
                Put(cmd);
                position[axis] = 0.0f;
            }
            break;
        }
        case 90:
            // Covers every axis including E, so a G90 or G91 after M82 or M83 overrides the E mode
            // they set.
            std::fill(std::begin(absoluteAxis), std::end(absoluteAxis), std::uint8_t{1});
            break;
        case 91:
            std::fill(std::begin(absoluteAxis), std::end(absoluteAxis), std::uint8_t{0});
            break;
        case 92:
            // Moves no axis and emits no record. It just restates where E is, so the next absolute
            // E is measured from here.
            if (Given(line.E)) position[kAxisE] = line.E;
            break;
        default:
            break;
    }
}

void CMotionProgam::CompileMove(int number, const float values[4], float feed) {
    if (number != 1) {
        FlushPlanner();
        RapidMove(values, feed);
    } else {
        LinearMove(values, feed);
    }
}

// Emits both records at once without the planner; the caller has already flushed it.
void CMotionProgam::RapidMove(const float values[4], float feed) {
    // The rapid itself ignores the feed, but it is kept for later G1 lines that carry no F.
    if (feed > 0) feedRate = feed;
    float speed[4];
    float value[4];
    for (int axis = 0; axis < 4; ++axis) {
        speed[axis] = kRapidSpeed;
        // An axis that is not given becomes a relative move of 0, so it stays where it is. With a
        // negative speed the same 0 would send it to the origin.
        value[axis] = 0.0f;
        if (!Given(values[axis])) continue;
        if (absoluteAxis[axis] != 0) {
            // The offset belongs to absolute targets; a relative distance is used as it stands.
            value[axis] = values[axis] + axisOffset[axis];
            speed[axis] = -kRapidSpeed;
            position[axis] = value[axis];
        } else {
            value[axis] = values[axis];
            position[axis] += values[axis];
        }
    }
    PutMovePair(speed, value);
}

// Moves in X or Y without Z are queued for the planner. Moves with Z, or with E alone, are timed
// and emitted here as relative records.
void CMotionProgam::LinearMove(const float values[4], float feed) {
    if (feed > 0) feedRate = feed;
    const bool anyGiven = Given(values[0]) || Given(values[1]) || Given(values[2]) || Given(values[3]);
    // A line with just F, such as G1 F1800, has set the feed rate by now and ends here without
    // breaking the queued run.
    if (!anyGiven) return;
    if (Given(values[2]) || (!Given(values[0]) && !Given(values[1]))) {
        FlushPlanner();
        float delta[4];
        for (int axis = 0; axis < 4; ++axis) {
            const float a = absoluteAxis[axis] != 0 ? 1.0f : 0.0f;
            // The factor a turns an absolute target into a distance and drops out for relative
            // axes. With position 10 and offset 0.5, an absolute X12 gives 12 + 0.5 - 10 = 2.5.
            delta[axis] = Given(values[axis]) ? values[axis] + a * (axisOffset[axis] - position[axis]) : 0.0f;
        }
        float dist = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
        // The feed applies to the XY path. When that is negligible, the length over all four axes
        // is used, so that a pure Z or E move still gets a sensible time.
        if (!(dist > 0.01f))
            dist = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2] +
                             delta[3] * delta[3]);
        const float time = std::max(0.001f, dist / feedRate);
        totalTime += time;
        float speed[4];
        // All axes share one time, so they finish together: Z by 3 at feed 30 takes 0.1 and runs
        // at 30. The floor of 0.1 keeps the speed of idle axes positive, and a positive speed is
        // what marks the values as distances.
        for (int axis = 0; axis < 4; ++axis) speed[axis] = std::max(std::fabs(delta[axis] / time), 0.1f);
        PutMovePair(speed, delta);
        for (int axis = 0; axis < 4; ++axis) position[axis] += delta[axis];
        return;
    }
    QueueSegment<false>(values);
}

void CMotionProgam::CompileM(const GCodeLine& line) {
    switch (line.words[0].intValue) {
        case 0:
        case 25:
            PutSetVar(12, 1);
            break;
        case 1: {
            ProgCmd cmd = Fresh(ProgCmd::kRunStoredProgram);
            cmd.SetInt(1, 6);
            Put(cmd);
            break;
        }
        case 2:
            Put(Fresh(ProgCmd::kEndOfProgram));
            break;
        case 42:
            // Both words must be present and not negative, otherwise no record is written.
            if (line.P >= 0 && line.S >= 0)
                PutTwoInts(ProgCmd::kSetOutput, TruncToInt32(line.P), TruncToInt32(line.S));
            break;
        case 73:
            if (Given(line.P)) PutSetVar(76, TruncToInt32(line.P));
            break;
        case 80:
        case 81:
            PutTwoInts(ProgCmd::kSetOutput, 0, line.words[0].intValue == 80 ? 1 : 0);
            break;
        case 82:
            absoluteAxis[kAxisE] = 1;
            break;
        case 83:
            absoluteAxis[kAxisE] = 0;
            break;
        case 92: {
            const float v[4] = {line.X, line.Y, line.Z, line.E};
            for (int axis = 0; axis < 4; ++axis)
                if (v[axis] > 0) axisScale[axis] = v[axis];
            break;
        }
        case 104:
            // Without S there is no temperature to set.
            if (Given(line.S)) {
                // P picks the variable counted from 57, so P1 S200 writes 200 to variable 58. The
                // small addition keeps a P slightly below a whole number from being cut to the one
                // before.
                const int n = Given(line.P) ? TruncToInt32(line.P + 0.01f) : 0;
                PutSetVar(57 + n, TruncToInt32(line.S));
            }
            break;
        case 109:
            if (line.S > 0) {
                PutSetVar(57, TruncToInt32(line.S));
                PutSetVar(20, 1);
                // The wait comes last, because the target and the flag must be set before the
                // program stops to wait on variable 18. Without a positive S the flag is just
                // cleared.
                PutWait(18, 1, kEqualsOperator);
            } else {
                PutSetVar(20, 0);
            }
            break;
        case 140:
        case 141:  // M140 and M141 set the platform temperature without waiting
            if (Given(line.S)) PutSetVar(59, TruncToInt32(line.S));
            break;
        case 190:
        case 191:
            // M190 and M191 heat the platform, count 900 down and wait for the countdown.
            if (line.S > 0) {
                PutSetVar(59, TruncToInt32(line.S));
                // The counter is loaded before the wait for 0 is issued; a 0 left from an earlier
                // countdown would let that wait pass at once.
                PutSetVar(97, 900);
                PutSetVar(22, 1);
                PutWait(97, 0, kEqualsOperator);
            } else {
                PutSetVar(22, 0);
            }
            break;
        case 204:
            if (line.P > 0) acceleration = deceleration = line.P;
            break;
        case 206: {
            const float v[4] = {line.X, line.Y, line.Z, line.E};
            // Tests for given and not for positive, since zero and negative offsets are valid. The
            // tracked position is not touched; the offset takes effect with later absolute moves.
            for (int axis = 0; axis < 4; ++axis)
                if (Given(v[axis])) axisOffset[axis] = v[axis];
            break;
        }
        default:
            break;
    }
}

// Arguments start at the second token, so the command letter needs a separator after it: "D 500"
// is a dwell, while "D500" is a single token and emits nothing. Commands with too few tokens are
// skipped.
void CMotionProgam::CompileTextCommand(const GCodeLine& line) {
    const std::vector<std::string> tok = Tokens(line.text);
    if (tok.empty()) return;
    // The two readers below index tok without a check, so need must be tested before they are
    // used.
    auto need = [&tok](std::size_t n) { return tok.size() >= n; };
    auto f = [&tok](std::size_t i) { return static_cast<float>(std::atof(tok[i].c_str())); };
    auto i32 = [&tok](std::size_t i) { return ReadInt(tok[i]); };
    // The text's first character names the command (a leading tab or comma names none).
    switch (line.text[0]) {
        case 'A':
            if (need(3)) PutTwoInts(ProgCmd::kTwoInt, i32(1), i32(2));
            break;
        case 'D':
            if (need(2)) {
                ProgCmd cmd = Fresh(ProgCmd::kDwell);
                cmd.SetInt(1, i32(1));
                Put(cmd);
            }
            break;
        case 'E':
            Put(Fresh(ProgCmd::kEndOfProgram));
            break;
        case 'H':
            if (need(4)) {
                const int axis = i32(1);
                // Only the eight tracked axes can be homed.
                if (axis < 0 || axis >= kAxisCount) break;
                ProgCmd cmd = Fresh(ProgCmd::kHome);
                cmd.SetInt(1, axis);
                cmd.SetFloat(2, f(2));
                cmd.SetFloat(3, f(3));
                Put(cmd);
                position[axis] = 0.0f;
            }
            break;
        case 'I':
            if (need(5)) {
                ProgCmd cmd = Fresh(ProgCmd::kIfVar);
                cmd.SetInt(1, i32(1));
                // The text puts the operator between variable and value, the record puts it after
                // them: "I 5 = 1 20" fills the fields with 5, 1, the code of '=' (61) and 20.
                cmd.SetInt(2, i32(3));
                cmd.SetInt(3, static_cast<unsigned char>(tok[2][0]));
                cmd.SetInt(4, i32(4));
                Put(cmd);
            }
            break;
        case 'J':
        case 'T': {
            if (!need(2)) break;
            const bool absolute = line.text[0] == 'T';
            // The sign is reserved for marking absolute targets, so the sign of a typed speed is
            // dropped.
            const float s = std::fabs(f(1));
            float speed[4] = {s, s, s, s};
            float value[4] = {0, 0, 0, 0};
            bool named[4] = {false, false, false, false};
            for (std::size_t i = 2; i < tok.size(); ++i) {
                const char* letters = "XYZA";
                const char* at = std::strchr(letters, tok[i][0]);
                // The letters map to slots 0 to 3, with A for the slot that G-code calls E. strchr
                // also finds the terminator of its string, hence the test for a null character.
                if (at == nullptr || tok[i][0] == '\0') continue;
                const int axis = static_cast<int>(at - letters);
                value[axis] = static_cast<float>(std::atof(tok[i].c_str() + 1));
                // In a T command just the named axes become absolute: "T 50 X10" gives X speed -50
                // and value 10, while the others get speed 50 and distance 0 and stay put.
                speed[axis] = absolute ? -s : s;
                named[axis] = true;
            }
            PutMovePair(speed, value);
            for (int axis = 0; axis < 4; ++axis) {
                // Relative moves may add every axis, as unnamed ones add 0. For absolute moves an
                // unnamed axis must keep its position instead of taking the 0.
                if (!absolute)
                    position[axis] += value[axis];
                else if (named[axis])
                    position[axis] = value[axis];
            }
            break;
        }
        case 'L': {
            if (!need(2)) break;
            const float s = f(1);
            float d[4] = {0, 0, 0, 0};
            for (std::size_t i = 2; i < tok.size(); ++i) {
                const char* letters = "XYZA";
                const char* at = std::strchr(letters, tok[i][0]);
                if (at == nullptr || tok[i][0] == '\0') continue;
                d[at - letters] = static_cast<float>(std::atof(tok[i].c_str() + 1));
            }
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
            // A line of no length has no direction to give its speeds.
            if (!(len > 0.0f) || !std::isfinite(len)) break;
            float speed[4];
            // The speed holds along the line and is shared out by direction: "L 10 X3 Y4" has
            // length 5, so X runs at 6 and Y at 8. The values go out as distances, hence the
            // absolute value of the speeds.
            for (int axis = 0; axis < 4; ++axis) speed[axis] = std::fabs(d[axis] / len * s);
            PutMovePair(speed, d);
            for (int axis = 0; axis < 4; ++axis) position[axis] += d[axis];
            break;
        }
        case 'O':
            if (need(3)) PutTwoInts(ProgCmd::kSetOutput, i32(1), i32(2));
            break;
        case 'S':
            if (need(3)) PutSetVar(i32(1), ReadSetValue(tok[2]));
            break;
        case 'W':
            if (need(4)) {
                PutWait(i32(1), i32(3), static_cast<unsigned char>(tok[2][0]));
            }
            break;
        default:
            break;
    }
}

bool CMotionProgam::AppendParsed(const char* text) {
    GCodeLine line;
    if (ParseLine(text, line) == 0) return false;
    lines.push_back(line);
    return true;
}

// Just collects lines and returns how many were accepted; Compile has to be called afterwards. A
// line longer than the buffer arrives in several pieces, each parsed as a line of its own.
int CMotionProgam::ReadGCodeFile(std::FILE* file) {
    if (file == nullptr) return 0;
    int count = 0;
    char buf[kMaxLineLength + 1];
    while (std::fgets(buf, sizeof buf, file) != nullptr)
        if (AppendParsed(buf)) ++count;
    return count;
}

// Scales must hold kAxisCount values. Axis modes, offsets and feed rate are not reset and keep
// what the object already has.
void CMotionProgam::PrepareFileRun(const float* scales, int timerFreq) {
    std::fill(std::begin(position), std::end(position), 0.0f);
    std::copy(scales, scales + kAxisCount, axisScale);
    timerFrequency = timerFreq;
}

long CMotionProgam::GCodeFile2ProgCmdFile(std::FILE* pGCodeFile, std::FILE* pPROGCMDFile, const float* scales,
                                          int timerFreq) {
    ZQ_ASSERT(pGCodeFile != nullptr && pPROGCMDFile != nullptr && scales != nullptr);
    PrepareFileRun(scales, timerFreq);
    long count = 0;
    // Compiles the collected lines, writes their records and empties both lists, so nothing is
    // written twice and memory stays bounded by the longest run of G1. Positions carry over
    // because Compile gets no start.
    auto flush = [&] {
        Compile(nullptr);
        lines.clear();
        std::uint8_t bytes[kProgCmdSize];
        for (const ProgCmd& cmd : output) {
            cmd.ToBytes(bytes);
            std::fwrite(bytes, 1, sizeof bytes, pPROGCMDFile);
        }
        output.clear();
    };
    char buf[kMaxLineLength + 1];
    while (std::fgets(buf, sizeof buf, pGCodeFile) != nullptr) {
        if (!AppendParsed(buf)) continue;
        ++count;
        const GCodeWord& cmd = lines.back().words[0];
        // Runs of G1 stay together so that they are planned as one.
        if (!(cmd.letter == 'G' && cmd.intValue == 1)) flush();
    }
    // The file may end within a run of G1 that no other command has flushed.
    flush();
    return count;
}

// Returns the number of accepted lines, or -1 if the input cannot be opened, -2 if there is no
// output stream and -3 if the new file cannot be put in place. The input is closed here on each
// path; the output stream stays with ReplacementFile.
int CMotionProgam::ConvertGCodeFile(const std::string& gcodePath, const std::string& outputPath,
                                    const float* scales, int timerFreq) {
    std::FILE* in = std::fopen(gcodePath.c_str(), "rb");
    if (in == nullptr) return -1;
    ReplacementFile file(outputPath);
    std::FILE* out = file.Stream();
    if (out == nullptr) {
        std::fclose(in);
        return -2;
    }
    long result = GCodeFile2ProgCmdFile(in, out, scales, timerFreq);
    std::fclose(in);
    // The old output stays unless the new one is written whole.
    if (result >= 0 && !file.Commit()) result = -3;
    return static_cast<int>(result);
}

// Same batching as the file conversion, but the records stay in output for the caller, which is
// not emptied here. Returns the number of accepted commands, not of records.
unsigned CMotionProgam::CompileCmds(const std::vector<std::string>& cmds, const float* scales,
                                    int timerFreq) {
    ZQ_ASSERT(scales != nullptr);
    PrepareFileRun(scales, timerFreq);
    unsigned count = 0;
    for (const std::string& text : cmds) {
        if (!AppendParsed(text.c_str())) continue;
        ++count;
        const GCodeWord& cmd = lines.back().words[0];
        if (!(cmd.letter == 'G' && cmd.intValue == 1)) {
            Compile(nullptr);
            lines.clear();
        }
    }
    Compile(nullptr);
    lines.clear();
    return count;
}
