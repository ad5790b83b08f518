// The size a picture file's header states, for every layout the picture decoder reads: the
// decoder picks its format by the first bytes, so the size is read the same way.

#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "relief_editor/editor_pictures.h"

namespace {

using Size = std::optional<PictureFileSize>;

// Text headers (the portable maps, Radiance) longer than this are not read.
constexpr std::size_t kHeadBytes = 64 << 10;

const unsigned char* Bytes(std::string_view head, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(head.data()) + at;
}

// Most significant byte first: 0x01 0x2C gives 300. Up to eight bytes fit the result.
std::uint64_t BigEndian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

std::uint64_t LittleEndian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// A zero side counts as no size, so parsers may start both sides at 0 and leave a field that never
// turned up to this check.
Size Checked(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    return PictureFileSize{width, height};
}

// A head shorter than the magic gives a shorter piece, which compares unequal.
bool StartsWith(std::string_view head, std::string_view magic) {
    return head.substr(0, magic.size()) == magic;
}

// The first start-of-frame segment of a JPEG stream gives its size.
Size JpegSize(std::ifstream& in) {
    // A file shorter than the head buffer has left the stream in a failed state, in which seeking
    // does nothing. The walk then restarts behind the two-byte start marker and reads the file
    // itself, so the frame may lie beyond the buffered head.
    in.clear();
    in.seekg(2);
    unsigned char head[4];
    while (in.read(reinterpret_cast<char*>(head), 2)) {
        if (head[0] != 0xFF) return std::nullopt;
        const unsigned char marker = head[1];
        // Markers may be preceded by extra 0xFF bytes. Stepping back one byte lets the second 0xFF
        // be read again as the start of the next pair.
        if (marker == 0xFF) {
            in.seekg(-1, std::ios::cur);
            continue;
        }
        // These markers stand alone, with no length field to read.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (!in.read(reinterpret_cast<char*>(head), 2)) return std::nullopt;
        const std::uint64_t length = BigEndian(head, 2);
        // The length counts its own two bytes; a smaller value would make the skip below wrap
        // around.
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie inside the frame range but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            unsigned char sof[5];
            if (!in.read(reinterpret_cast<char*>(sof), 5)) return std::nullopt;
            // The segment holds the sample precision, then the height, then the width.
            return Checked(BigEndian(sof + 3, 2), BigEndian(sof + 1, 2));
        }
        // The two length bytes are already read, so a length of 16 skips 14 more.
        in.seekg(static_cast<std::streamoff>(length - 2), std::ios::cur);
    }
    return std::nullopt;
}

Size PngSize(std::string_view head) {
    // Signature, chunk length and chunk name take 16 bytes, and the two four-byte sides end at 24.
    if (head.size() < 24 || head.substr(12, 4) != "IHDR") return std::nullopt;
    return Checked(BigEndian(Bytes(head, 16), 4), BigEndian(Bytes(head, 20), 4));
}

Size BmpSize(std::string_view head) {
    if (head.size() < 26) return std::nullopt;
    // The old core header has 16-bit fields.
    if (LittleEndian(Bytes(head, 14), 4) == 12)
        return Checked(LittleEndian(Bytes(head, 18), 2), LittleEndian(Bytes(head, 20), 2));
    const auto width = static_cast<std::int32_t>(LittleEndian(Bytes(head, 18), 4));
    const auto height = static_cast<std::int32_t>(LittleEndian(Bytes(head, 22), 4));
    // The fields are signed, so a width with its top bit set is negative here and refused. A zero
    // height is left to Checked.
    if (width <= 0) return std::nullopt;
    // Bottom-up rows have a positive height, top-down ones a negative one.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    return Checked(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows));
}

// RIFF, the size, "WEBP", then the first chunk: lossy "VP8 ", lossless "VP8L" or the
// extended "VP8X", whose canvas may be far larger than the other two allow.
Size WebpSize(std::string_view head) {
    // Enough for the lossless chunk, which needs five bytes from offset 20; the other two read up
    // to byte 29 and test for 30.
    if (head.size() < 25) return std::nullopt;
    const std::string_view chunk = head.substr(12, 4);
    const unsigned char* data = Bytes(head, 20);
    const bool tenBytes = head.size() >= 30;
    if (chunk == "VP8 " && tenBytes) {
        // A key frame has this fixed start code after its three-byte tag.
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) return std::nullopt;
        // The low 14 bits are the side; the upper two are a scaling hint.
        return Checked(LittleEndian(data + 6, 2) & 0x3FFF, LittleEndian(data + 8, 2) & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (data[0] != 0x2F) return std::nullopt;
        // Both sides are packed into these 32 bits, 14 bits each and stored less one: a field of 0
        // means 1 pixel, 16383 means 16384.
        const std::uint64_t bits = LittleEndian(data + 1, 4);
        return Checked((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
    }
    if (chunk == "VP8X" && tenBytes)
        return Checked(LittleEndian(data + 4, 3) + 1, LittleEndian(data + 7, 3) + 1);
    return std::nullopt;
}

// ImageWidth (256) and ImageLength (257) of the first image directory, classic or BigTIFF.
Size TiffSize(std::ifstream& in, std::string_view head) {
    if (head.size() < 16) return std::nullopt;
    // The caller has matched the whole magic, so the first letter is enough to tell "MM",
    // big-endian, from "II".
    const bool big = head[0] == 'M';
    const auto read = [big](const unsigned char* p, int bytes) {
        return big ? BigEndian(p, bytes) : LittleEndian(p, bytes);
    };
    const bool bigTiff = read(Bytes(head, 2), 2) == 43;
    const std::uint64_t directory = bigTiff ? read(Bytes(head, 8), 8) : read(Bytes(head, 4), 4);
    // BigTIFF offsets have 64 bits, and one above this limit would turn negative in the cast.
    if (directory > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
        return std::nullopt;
    in.clear();
    in.seekg(static_cast<std::streamoff>(directory));
    // Sized for the larger BigTIFF entry. Its count field has eight bytes instead of four, which
    // moves the value from offset 8 to 12.
    unsigned char entry[20];
    const int countBytes = bigTiff ? 8 : 2;
    if (!in.read(reinterpret_cast<char*>(entry), countBytes)) return std::nullopt;
    const std::uint64_t count = read(entry, countBytes);
    const int entryBytes = bigTiff ? 20 : 12;
    const int valueAt = bigTiff ? 12 : 8;
    std::uint64_t width = 0, height = 0;
    // The count comes from the file and may be absurdly large; the loop ends once both sides are
    // known or a read fails.
    for (std::uint64_t i = 0; i < count && (width == 0 || height == 0); ++i) {
        if (!in.read(reinterpret_cast<char*>(entry), entryBytes)) return std::nullopt;
        const std::uint64_t tag = read(entry, 2);
        if (tag != 256 && tag != 257) continue;
        // A value that fits lies at the start of the value field in either byte order.
        std::uint64_t value = 0;
        // The field type sets how many bytes to read. A big-endian 16-bit 300 is stored as 01 2C
        // 00 00, and reading four bytes would give 19660800. Type 16 is 64 bits wide and exists
        // only in BigTIFF, so elsewhere it leaves the side at 0.
        switch (read(entry + 2, 2)) {
            case 3:
                value = read(entry + valueAt, 2);
                break;
            case 4:
                value = read(entry + valueAt, 4);
                break;
            case 16:
                value = bigTiff ? read(entry + valueAt, 8) : 0;
                break;
            default:
                return std::nullopt;
        }
        (tag == 256 ? width : height) = value;
    }
    return Checked(width, height);
}

// Skips white space and "#" comments to the next word of a text header.
void SkipToWord(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text[at] == '#') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
        } else {
            return;
        }
    }
}

// On success the position is just behind the last digit. False means no digit was found or the
// number does not fit 64 bits, and value may then hold a partial result.
bool Number(std::string_view text, std::size_t& at, std::uint64_t& value) {
    SkipToWord(text, at);
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        // Tested before multiplying, since an unsigned overflow would wrap silently to a small
        // number.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Empty only at the end of the text, which is how callers notice a header that breaks off. The
// view points into the caller's buffer.
std::string_view Word(std::string_view text, std::size_t& at) {
    SkipToWord(text, at);
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(start, at - start);
}

// "P1" to "P6" and "PF"/"Pf": the width and the height are the first two numbers.
Size PortableMapSize(std::string_view head) {
    std::size_t at = 2;
    std::uint64_t width = 0, height = 0;
    if (!Number(head, at, width) || !Number(head, at, height)) return std::nullopt;
    return Checked(width, height);
}

// "P7": lines of a word and a value up to "ENDHDR".
Size PamSize(std::string_view head) {
    std::size_t at = 2;
    std::uint64_t width = 0, height = 0;
    for (;;) {
        // Values of other keys pass through here as words too: "DEPTH 3" gives "DEPTH" and then
        // "3", and both are ignored.
        const std::string_view word = Word(head, at);
        if (word.empty()) return std::nullopt;
        if (word == "ENDHDR") return Checked(width, height);
        if ((word == "WIDTH" || word == "HEIGHT") && !Number(head, at, word == "WIDTH" ? width : height))
            return std::nullopt;
    }
}

// Lines of the header up to an empty one, then the resolution: "-Y rows +X columns" or
// another order of the two axes.
Size RadianceSize(std::string_view head) {
    std::size_t at = head.find("\n\n");
    if (at == std::string_view::npos) return std::nullopt;
    at += 2;
    std::uint64_t first = 0, second = 0;
    const std::string_view axis = Word(head, at);
    if (axis.size() != 2 || (axis[1] != 'X' && axis[1] != 'Y') || !Number(head, at, first))
        return std::nullopt;
    const std::string_view other = Word(head, at);
    if (other.size() != 2 || !Number(head, at, second)) return std::nullopt;
    // The axis named first is the one that counts rows or columns first: "-Y 480 +X 640" has first
    // = 480 and second = 640, and gives 640 by 480.
    return axis[1] == 'Y' ? Checked(second, first) : Checked(first, second);
}

}  // namespace

std::optional<PictureFileSize> ReadPictureFileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string buffer(kHeadBytes, '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Cut to the bytes really read. A file that cannot be opened gives 0 and is turned away by the
    // length check.
    buffer.resize(static_cast<std::size_t>(in.gcount()));
    const std::string_view head = buffer;
    if (head.size() < 4) return std::nullopt;
    const auto space = [&head](std::size_t at) {
        return head.size() > at && std::isspace(static_cast<unsigned char>(head[at]));
    };
    if (StartsWith(head, "\xFF\xD8")) return JpegSize(in);
    if (StartsWith(head, "\x89PNG\r\n\x1A\n")) return PngSize(head);
    if (StartsWith(head, "BM")) return BmpSize(head);
    if (StartsWith(head, "RIFF") && head.substr(8, 4) == "WEBP") return WebpSize(head);
    // The explicit length of 4 keeps the zero byte in the magic; a plain literal would end at it.
    if (StartsWith(head, std::string_view("II*\0", 4)) || StartsWith(head, std::string_view("MM\0*", 4)) ||
        StartsWith(head, std::string_view("II+\0", 4)) || StartsWith(head, std::string_view("MM\0+", 4)))
        return TiffSize(in, head);
    // White space must follow the digit or letter, so other text that begins with P is not taken
    // for a map.
    if (head[0] == 'P' && space(2)) {
        if (head[1] >= '1' && head[1] <= '6') return PortableMapSize(head);
        if (head[1] == 'F' || head[1] == 'f') return PortableMapSize(head);
        if (head[1] == '7') return PamSize(head);
    }
    // Two big-endian sides follow the magic at offsets 4 and 8, hence the 12 bytes.
    if (StartsWith(head, "\x59\xA6\x6A\x95") && head.size() >= 12)
        return Checked(BigEndian(Bytes(head, 4), 4), BigEndian(Bytes(head, 8), 4));
    if (StartsWith(head, "#?RGBE") || StartsWith(head, "#?RADIANCE")) return RadianceSize(head);
    return std::nullopt;
}

bool IsPictureTooLarge(const PictureFileSize& size) {
    std::uint64_t pixels = 0;
    // The builtin returns true when the product does not fit 64 bits. Sides of 2^32 each would
    // otherwise wrap to 0 and pass as small. A picture of exactly the maximum is still accepted.
    return __builtin_mul_overflow(size.width, size.height, &pixels) || pixels > kEditorPictureMaxPixels;
}
