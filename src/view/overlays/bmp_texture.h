#pragma once
// The face pictures of the orientation cube: uncompressed 24-bit BMP files whose pixel rows
// follow the standard 54-byte header directly (bottom row first, blue-green-red, rows padded
// to 4 bytes). Only the signature, the width (offset 18), the height (offset 22) and the
// image size (offset 34; 0 means width x height x 3) are read; bit depth, compression and the
// data offset are not looked at, so a 32-bit picture uploads as garbled 24-bit data.

#include <cstdint>
#include <string>
#include <vector>

struct BmpPixels {
    int width = 0;
    int height = 0;
    // height x (3 x width padded to a multiple of 4) bytes; what the file lacks is zero.
    std::vector<std::uint8_t> data;
};

// False (with the log line "Image could not be opened\n" or "Not a correct BMP file\n")
// when the file cannot be opened, is shorter than its header, lacks "BM", or states a size
// that is not positive or beyond 16384 pixels a side.
bool ReadBmpPixels(const std::wstring& path, BmpPixels& out);
// A new GL_TEXTURE_2D holding the picture, clamped, linear filters over generated smaller
// levels; 0 on failure.
unsigned LoadBmpTexture(const std::wstring& path);
