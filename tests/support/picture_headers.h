#pragma once
// Picture files that are headers only, written byte by byte after each format's layout: the
// size they state is all a reader before the decoder may look at, and a decoder given one
// would set out to decode that many pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace zq::test {

using PictureBytes = std::vector<unsigned char>;

inline void AppendLe(PictureBytes& b, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void AppendBe(PictureBytes& b, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void AppendText(PictureBytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

// Signature, then the IHDR chunk: length 13, type, width, height (big-endian), depth 8, RGB.
inline PictureBytes PngHeader(std::uint32_t width, std::uint32_t height) {
    PictureBytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    AppendBe(b, width, 4);
    AppendBe(b, height, 4);
    b.insert(b.end(), {8, 2, 0, 0, 0});
    return b;
}

// RIFF, the file size less 8, "WEBP", then a "VP8L" chunk of 5 bytes: the signature 0x2F and
// 32 bits of width - 1 (14), height - 1 (14), alpha (1) and version (3), and a pad byte.
inline PictureBytes WebpLosslessHeader(std::uint32_t width, std::uint32_t height) {
    PictureBytes b;
    AppendText(b, "RIFF");
    AppendLe(b, 4 + 8 + 6, 4);
    AppendText(b, "WEBPVP8L");
    AppendLe(b, 5, 4);
    b.push_back(0x2F);
    AppendLe(b, (width - 1) | (height - 1) << 14, 4);
    b.push_back(0);
    return b;
}

// The same with a "VP8 " chunk: a key-frame tag of 3 bytes, the start code 9D 01 2A, then
// 14-bit width and height, each with 2 bits of scale.
inline PictureBytes WebpLossyHeader(std::uint32_t width, std::uint32_t height) {
    PictureBytes b;
    AppendText(b, "RIFF");
    AppendLe(b, 4 + 8 + 10, 4);
    AppendText(b, "WEBPVP8 ");
    AppendLe(b, 10, 4);
    b.insert(b.end(), {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A});
    AppendLe(b, width, 2);
    AppendLe(b, height, 2);
    return b;
}

// The extended form: a "VP8X" chunk of 10 bytes, flags and 3 reserved bytes, then the canvas
// width - 1 and height - 1 in 24 bits each.
inline PictureBytes WebpExtendedHeader(std::uint32_t width, std::uint32_t height) {
    PictureBytes b;
    AppendText(b, "RIFF");
    AppendLe(b, 4 + 8 + 10, 4);
    AppendText(b, "WEBPVP8X");
    AppendLe(b, 10, 4);
    AppendLe(b, 0, 4);
    AppendLe(b, width - 1, 3);
    AppendLe(b, height - 1, 3);
    return b;
}

// A classic TIFF: byte order, 42, the first directory at 8; there two entries of 12 bytes,
// ImageWidth (256) and ImageLength (257) of type LONG (4), count 1, the value; no next one.
inline PictureBytes TiffHeader(std::uint32_t width, std::uint32_t height, bool bigEndian = false) {
    PictureBytes b;
    const auto put = [&b, bigEndian](std::uint64_t v, int n) {
        bigEndian ? AppendBe(b, v, n) : AppendLe(b, v, n);
    };
    AppendText(b, bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    put(2, 2);
    for (const auto& [tag, value] : {std::pair<int, std::uint32_t>{256, width}, {257, height}}) {
        put(static_cast<std::uint64_t>(tag), 2);
        put(4, 2);
        put(1, 4);
        put(value, 4);
    }
    put(0, 4);
    return b;
}

// BigTIFF: 43, offset size 8, 0, the first directory at 16 (8 bytes); an 8-byte entry count
// and entries of 20 bytes, here of type LONG8 (16).
inline PictureBytes BigTiffHeader(std::uint64_t width, std::uint64_t height) {
    PictureBytes b;
    AppendText(b, "II");
    AppendLe(b, 43, 2);
    AppendLe(b, 8, 2);
    AppendLe(b, 0, 2);
    AppendLe(b, 16, 8);
    AppendLe(b, 2, 8);
    for (const auto& [tag, value] : {std::pair<int, std::uint64_t>{256, width}, {257, height}}) {
        AppendLe(b, static_cast<std::uint64_t>(tag), 2);
        AppendLe(b, 16, 2);
        AppendLe(b, 1, 8);
        AppendLe(b, value, 8);
    }
    AppendLe(b, 0, 8);
    return b;
}

inline PictureBytes TextHeader(const std::string& text) {
    PictureBytes b;
    AppendText(b, text);
    return b;
}

// A binary PPM: "P6", width, height and the largest sample, with a comment between.
inline PictureBytes PpmHeader(std::uint64_t width, std::uint64_t height) {
    return TextHeader("P6\n# header only\n" + std::to_string(width) + " " + std::to_string(height) +
                      "\n255\n");
}

// Sun raster: the magic 59 A6 6A 95, then width, height, depth and five more 32-bit fields.
inline PictureBytes SunRasterHeader(std::uint32_t width, std::uint32_t height) {
    PictureBytes b = {0x59, 0xA6, 0x6A, 0x95};
    for (std::uint32_t v : {width, height, 24u, 0u, 1u, 0u, 0u, 0u}) AppendBe(b, v, 4);
    return b;
}

}  // namespace zq::test
