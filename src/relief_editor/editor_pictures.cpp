#include "relief_editor/editor_pictures.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "common/chosen_files.h"
#include "relief_editor/cg_recet_image.h"

namespace {

ChosenFiles& Chosen() {
    static ChosenFiles chosen;
    return chosen;
}

std::int64_t BigEndian(const unsigned char* p, int bytes) {
    std::int64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value * 256 + p[i];
    return value;
}

std::int64_t LittleEndian32(const unsigned char* p) {
    const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 |
                                static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

std::optional<PictureFileSize> Checked(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return PictureFileSize{width, height};
}

// The first start-of-frame segment of a JPEG stream gives its size.
std::optional<PictureFileSize> JpegSize(std::ifstream& in) {
    in.seekg(2);
    unsigned char head[4];
    while (in.read(reinterpret_cast<char*>(head), 2)) {
        if (head[0] != 0xFF) return std::nullopt;
        const unsigned char marker = head[1];
        if (marker == 0xFF) {
            in.seekg(-1, std::ios::cur);
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (!in.read(reinterpret_cast<char*>(head), 2)) return std::nullopt;
        const std::int64_t length = BigEndian(head, 2);
        if (length < 2) return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            unsigned char sof[5];
            if (!in.read(reinterpret_cast<char*>(sof), 5)) return std::nullopt;
            return Checked(BigEndian(sof + 3, 2), BigEndian(sof + 1, 2));
        }
        in.seekg(length - 2, std::ios::cur);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureFileSize> ReadPictureFileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 26> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), 2)) return std::nullopt;
    if (head[0] == 0xFF && head[1] == 0xD8) return JpegSize(in);
    in.read(reinterpret_cast<char*>(head.data()) + 2, head.size() - 2);
    if (in.gcount() < static_cast<std::streamsize>(head.size() - 2)) return std::nullopt;
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::equal(std::begin(kPng), std::end(kPng), head.begin())) {
        if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return std::nullopt;
        return Checked(BigEndian(&head[16], 4), BigEndian(&head[20], 4));
    }
    if (head[0] == 'B' && head[1] == 'M') {
        // Bottom-up rows have a positive height, top-down ones a negative one.
        const std::int64_t height = LittleEndian32(&head[22]);
        return Checked(LittleEndian32(&head[18]), height < 0 ? -height : height);
    }
    return std::nullopt;
}

void RememberEditorChosenPicture(const std::string& path) {
    if (!path.empty()) Chosen().Remember(path);
}

void ForgetEditorChosenPictures() {
    Chosen().Forget();
}

bool IsEditorPictureAllowed(const std::string& path) {
    return IsEditorPictureAllowed(path, *CGRecetImage::shareInstance());
}

bool IsEditorPictureAllowed(const std::string& path, const CGRecetImage& store) {
    if (path.empty()) return false;
    return Chosen().Contains(path) || store.IsStoreImagePath(path);
}
