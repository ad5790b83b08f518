/*
 * Reads a BMP file into memory in the row layout that OpenGL expects and uploads it as a mipmapped
 * texture. LoadBmpTexture needs a current GL context, and its caller owns the returned texture
 * name.
 */
#include "view/overlays/bmp_texture.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/le_codec.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "view/gl_headers.h"

namespace {

constexpr int kHeaderSize = 54;
constexpr int kMaxSide = 16384;

// Lets the unique_ptr close the file on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool ReadBmpPixels(const std::wstring& path, BmpPixels& out) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(WCharToString(path.c_str()).c_str(), "rb"));
    if (!file) {
        WriteLog(L"Image could not be opened\n");
        return false;
    }
    std::uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize || header[0] != 'B' ||
        header[1] != 'M') {
        WriteLog(L"Not a correct BMP file\n");
        return false;
    }
    const auto width = zq::le::GetI32(header + 18);
    const auto height = zq::le::GetI32(header + 22);
    const std::uint32_t imageSize = zq::le::GetU32(header + 34);
    // Checked before the sizes are multiplied: at 16384 a side, width x height x 3 is 805306368,
    // which still fits in 32 bits.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        WriteLog(L"Not a correct BMP file\n");
        return false;
    }
    const std::uint32_t dataLength =
        imageSize != 0 ? imageSize
                       : static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3u;
    // What the upload reads at the default unpack alignment of 4.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    out.width = width;
    out.height = height;
    // Rows are rounded up to 4 bytes, so a width of 5 takes 16 bytes and not 15. Zero filling
    // covers what a short file does not supply.
    out.data.assign(rowBytes * static_cast<size_t>(height), 0);
    // The size stated in the file may exceed the buffer, so the smaller of the two bounds the
    // read.
    const size_t wanted = std::min<size_t>(dataLength, out.data.size());
    const size_t got = std::fread(out.data.data(), 1, wanted, file.get());
    (void)got;  // a short file leaves the rest zero
    return true;
}

unsigned LoadBmpTexture(const std::wstring& path) {
    BmpPixels pixels;
    if (!ReadBmpPixels(path, pixels)) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The cube shows a 128-pixel picture on some 30 pixels, its side faces foreshortened
    // further: without the smaller levels minification skips whole strokes of the label.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Must be set before glTexImage2D, because the smaller levels are generated when level 0 is
    // specified.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, pixels.width, pixels.height, 0, GL_BGR, GL_UNSIGNED_BYTE,
                 pixels.data.data());
    return texture;
}
