#pragma once
// The printer's program record: every machine program that the host produces (job
// programs, compiled G-code, direct prints) is a sequence of these 20-byte records, which
// are streamed to the printer, packed into storage blocks or written to files as they are.
//
// Layout on file and wire: five little-endian 32-bit words, the code first; operands are
// integers or IEEE-754 singles depending on the code. Words a record does not use hold
// rand() values (see Randomize); consumers never read them.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kProgCmdSize = 20;

// Marks a value that is not given (move makers, command language).
inline constexpr double kNoValue = -1e10;

struct ProgCmd {
    enum Code : std::int32_t {
        kEndOfProgram = 1,
        kSetOutput = 2,
        kMove = 3,
        kSegment = 4,
        kDwell = 5,
        kSetVar = 6,
        kWaitVar = 7,
        kHome = 8,
        kIfVar = 9,
        kRunStoredProgram = 10,
        kTwoInt = 11,
    };

    std::int32_t m_nCode = 0;
    // Operands 1 to 4 as raw bits.
    std::uint32_t m_Operand[4] = {0, 0, 0, 0};

    // `word` is 1 to 4, as in the code table.
    std::int32_t GetInt(int word) const { return static_cast<std::int32_t>(m_Operand[word - 1]); }
    float GetFloat(int word) const;
    void SetInt(int word, std::int32_t value) { m_Operand[word - 1] = static_cast<std::uint32_t>(value); }
    void SetFloat(int word, float value);

    // A negative code ends a list of records (stored programs read from the printer).
    bool IsListEnd() const { return m_nCode < 0; }

    void ToBytes(std::uint8_t* out) const;
    static ProgCmd FromBytes(const std::uint8_t* in);

    bool operator==(const ProgCmd&) const = default;

    // Interpolation segment (code 4): eight 16-bit fields in bytes 4-19, i.e. n, q, then
    // the first increments of X, Y, E and their changes per period (1/512 step).
    static ProgCmd& MakeSegment(ProgCmd& cmd, int n, int q, const std::int32_t first[3],
                                const std::int32_t change[3]);
    // Field 0 to 7 of the packed form: 0 n, 1 q (unsigned); 2-7 signed.
    std::int32_t GetSegmentField(int field) const;

    // Five successive rand() results into words 0 to 4.
    static ProgCmd& Randomize(ProgCmd& cmd);
    static ProgCmd& MakeSetVar(ProgCmd& cmd, int variable, int value);
    static ProgCmd& MakeSetVarFloat(ProgCmd& cmd, int variable, float value);
    static ProgCmd& MakeWait(ProgCmd& cmd, int variable, int value, int third);

    // The move makers fill a pair of code-3 records (X/Y, then Z/extruder) without
    // randomizing; the caller has done that.
    static void MakeMovePair(ProgCmd& xy, ProgCmd& ze, double speed, double x, double y, double z, double e);
    // Absolute X, Y, Z targets, relative extruder; kNoValue leaves that axis still.
    static void MakeAxisMovePair(ProgCmd& xy, ProgCmd& ze, double speed, double x, double y, double z,
                                 double e);
    // A straight move from (x0, y0, z0) whose per-axis speeds make all axes arrive together.
    static int MakeTimedMovePair(ProgCmd& xy, ProgCmd& ze, double x, double y, double z, double e,
                                 double feed, double x0, double y0, double z0);
};

static_assert(sizeof(ProgCmd) == kProgCmdSize);
