/*
 * Encodes characters, whole texts and byte-order marks as UTF-8 or UTF-16 and hands the bytes to a
 * C file or a stream. The public overloads wrap their target in a sink and call a shared template.
 * The text templates decode one character at a time and pass it to the character templates, which
 * check the sink again, so a stream that fails midway ends the text. The text routines add no
 * byte-order mark; it has to be written before them.
 */
#include "geometry/unicode_output.h"

#include "common/encoding.h"

namespace {

// The two targets behind one set of routines.
struct FileSink {
    std::FILE* file;
    bool usable() const { return file != nullptr; }
    void put(const char* bytes, size_t n) { std::fwrite(bytes, 1, n, file); }
};

struct StreamSink {
    std::ostream& out;
    bool usable() const { return out.good(); }
    void put(const char* bytes, size_t n) { out.write(bytes, static_cast<std::streamsize>(n)); }
};

template <class Sink>
int Utf8Char(Sink sink, uint32_t codePoint) {
    if (!sink.usable()) return 0;
    char bytes[6];
    const int n = Utf8EncodeChar(codePoint, bytes);
    if (n > 0) sink.put(bytes, static_cast<size_t>(n));
    return n;
}

template <class Sink>
int Utf16Char(Sink sink, uint32_t codePoint, bool bigEndian) {
    if (!sink.usable()) return 0;
    uint16_t units[2];
    int count;
    if (codePoint <= 0xFFFF) {
        units[0] = static_cast<uint16_t>(codePoint);
        count = 1;
    } else if (codePoint <= 0xEFFFF) {
        // 0xD7C0 is 0xD800 less (0x10000 >> 10), which takes off the 0x10000 offset in the same
        // step: 0x1F600 gives 0xD83D and 0xDE00.
        units[0] = static_cast<uint16_t>(0xD7C0 + (codePoint >> 10));
        units[1] = static_cast<uint16_t>(0xDC00 + (codePoint & 0x3FF));
        count = 2;
    } else {
        return 0;
    }
    char bytes[4];
    for (int i = 0; i < count; ++i) {
        // Splitting by shifts keeps the output independent of the host's byte order; 0xD83D goes
        // out as 3D D8, or as D8 3D with bigEndian.
        const char high = static_cast<char>(units[i] >> 8);
        const char low = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    sink.put(bytes, static_cast<size_t>(2 * count));
    return 2 * count;
}

template <class Sink>
int Utf16AsUtf8(Sink sink, const uint16_t* text) {
    if (!sink.usable() || text == nullptr) return 0;
    int total = 0;
    while (*text != 0) {
        uint32_t cp = 0;
        const int used = Utf16DecodeChar(text, &cp);
        // Zero must stop the loop, as text would not advance.
        if (used == 0) break;
        const int n = Utf8Char(sink, cp);
        if (n == 0) break;
        total += n;
        text += used;
    }
    return total;
}

template <class Sink>
int Utf8AsUtf16(Sink sink, const char* text, bool bigEndian) {
    if (!sink.usable() || text == nullptr) return 0;
    int total = 0;
    while (*text != '\0') {
        uint32_t cp = 0;
        const int used = Utf8DecodeChar(text, &cp);
        if (used == 0) break;
        const int n = Utf16Char(sink, cp, bigEndian);
        if (n == 0) break;
        // Adds bytes written, while text moves by bytes read: an ASCII letter is one in, two out.
        total += n;
        text += used;
    }
    return total;
}

template <class Sink>
int Utf8Bom(Sink sink) {
    if (!sink.usable()) return 0;
    sink.put("\xEF\xBB\xBF", 3);
    return 3;
}

template <class Sink>
int Utf16Bom(Sink sink, bool bigEndian) {
    if (!sink.usable()) return 0;
    // The explicit length keeps the literal's closing 0 out of the output.
    sink.put(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    return 2;
}

}  // namespace

int WriteUtf8Char(std::FILE* file, uint32_t codePoint) {
    return Utf8Char(FileSink{file}, codePoint);
}
int WriteUtf8Char(std::ostream& out, uint32_t codePoint) {
    return Utf8Char(StreamSink{out}, codePoint);
}
int WriteUtf16Char(std::FILE* file, uint32_t codePoint, bool bigEndian) {
    return Utf16Char(FileSink{file}, codePoint, bigEndian);
}
int WriteUtf16Char(std::ostream& out, uint32_t codePoint, bool bigEndian) {
    return Utf16Char(StreamSink{out}, codePoint, bigEndian);
}
int WriteUtf16AsUtf8(std::FILE* file, const uint16_t* text) {
    return Utf16AsUtf8(FileSink{file}, text);
}
int WriteUtf16AsUtf8(std::ostream& out, const uint16_t* text) {
    return Utf16AsUtf8(StreamSink{out}, text);
}
// On Windows the file must be open in binary mode: text mode puts 0x0D before each 0x0A byte and
// so shifts the two-byte units.
int WriteUtf8AsUtf16(std::FILE* file, const char* text, bool bigEndian) {
    return Utf8AsUtf16(FileSink{file}, text, bigEndian);
}
int WriteUtf8AsUtf16(std::ostream& out, const char* text, bool bigEndian) {
    return Utf8AsUtf16(StreamSink{out}, text, bigEndian);
}
int WriteUtf8Bom(std::FILE* file) {
    return Utf8Bom(FileSink{file});
}
int WriteUtf8Bom(std::ostream& out) {
    return Utf8Bom(StreamSink{out});
}
// Pass the same bigEndian as for the text that follows, since a reader takes the byte order from
// this mark.
int WriteUtf16Bom(std::FILE* file, bool bigEndian) {
    return Utf16Bom(FileSink{file}, bigEndian);
}
int WriteUtf16Bom(std::ostream& out, bool bigEndian) {
    return Utf16Bom(StreamSink{out}, bigEndian);
}
