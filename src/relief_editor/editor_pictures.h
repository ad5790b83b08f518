#pragma once
// The picture files the editor page may have opened: only those the user chose in a panel
// during this run and the recent-image store's own files. A page request naming any other
// path is refused, so that a page cannot read arbitrary files of the user into the editor.

#include <cstdint>
#include <optional>
#include <string>

class CGRecetImage;

// The editor's open panel records every picture the user chose.
void RememberEditorChosenPicture(const std::string& path);
void ForgetEditorChosenPictures();
// Chosen in a panel this run, or a file of the store (the shared one by default).
bool IsEditorPictureAllowed(const std::string& path);
bool IsEditorPictureAllowed(const std::string& path, const CGRecetImage& store);

// Width and height in pixels as a picture file's header states them, read without decoding
// the picture: PNG, JPEG, BMP, WebP, TIFF, the portable maps (PBM to PPM, PAM, PFM), Sun
// raster and Radiance HDR, told apart by their bytes, never by the name. None for another or
// a broken file.
struct PictureFileSize {
    std::uint64_t width = 0, height = 0;
};
std::optional<PictureFileSize> ReadPictureFileSize(const std::string& path);
// The editor opens pictures up to this many pixels; decoding a larger one would take more
// memory than the relief (a grid of at most 500 x 500 cells) could ever use.
constexpr std::uint64_t kEditorPictureMaxPixels = 40'000'000;
// Width times height above kEditorPictureMaxPixels; a product beyond 64 bits is above too.
bool IsPictureTooLarge(const PictureFileSize& size);
