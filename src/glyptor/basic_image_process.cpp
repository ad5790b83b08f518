/*
 * Loads, pads, saves and thins pictures with OpenCV, and replaces text in wide strings. The
 * methods here share no state. Both methods that write a picture go through one helper, which
 * turns an OpenCV exception into false. The thinning writes its result into an image the caller
 * supplies and treats only pixels of value 1 as set.
 */
#include "glyptor/basic_image_process.h"

#include <algorithm>
#include <cctype>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "ipl_image_helpers.h"

CBasicImageProcess::CBasicImageProcess() = default;
CBasicImageProcess::~CBasicImageProcess() = default;

namespace {

// imwrite throws for an extension it has no encoder for; that is a failed save too.
bool WriteImage(const char* path, const cv::Mat& image) {
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

// Nothing is scaled: a picture smaller than the target in both directions is centred on a larger
// canvas, and one that is not is written at its own size. So 100x50 into 300x200 lands at x = 100,
// y = 75, while 300x50 stays 300x50.
bool CBasicImageProcess::ResizeImageToSpecificalSize(char* inPath, int width, int height, char* outPath) {
    if (!inPath || !outPath || width < 1 || height < 1) {
        return false;
    }
    const cv::Mat picture = cv::imread(inPath, cv::IMREAD_COLOR);
    if (picture.empty()) {
        return false;
    }
    if (picture.cols < width && picture.rows < height) {
        // IMREAD_COLOR yields three 8-bit channels, which makes the Vec3b read valid; the top-left
        // pixel's colour fills the margin.
        cv::Mat canvas(height, width, picture.type(), cv::Scalar(picture.at<cv::Vec3b>(0, 0)));
        const int x = (width - picture.cols) / 2;
        const int y = (height - picture.rows) / 2;
        picture.copyTo(canvas(cv::Rect(x, y, picture.cols, picture.rows)));
        return WriteImage(outPath, canvas);
    }
    return WriteImage(outPath, picture);
}

void CBasicImageProcess::SaveImageToJPG(const IplImage* image, const char* path) {
    if (!glyptor::HasPixels(image) || !path) {
        return;
    }
    std::string p(path);
    const auto dot = p.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    std::string ext = p.substr(dot);
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".jpg") {
        WriteImage(path, glyptor::AsMat(image));
    }
}

bool CBasicImageProcess::GetFileTitleAndExt(std::wstring, std::wstring&, std::wstring&) {
    return true;
}

std::wstring& CBasicImageProcess::String_Replace(std::wstring& text, const std::wstring& from,
                                                 const std::wstring& to) {
    if (from.empty()) {
        return text;
    }
    std::wstring::size_type pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        // Skipping the inserted text keeps it from being searched again: replacing a with aa in
        // aba gives aabaa and ends.
        pos += to.size();
    }
    return text;
}

void CBasicImageProcess::cvThin(IplImage* src, IplImage* dst, int iterations) {
    if (!glyptor::HasPixels(src) || !glyptor::HasPixels(dst)) {
        return;
    }
    cv::Mat out = glyptor::AsMat(dst);
    glyptor::AsMat(src).copyTo(out);
    const int rows = out.rows;
    const int cols = out.cols;
    auto at = [&](const cv::Mat& m, int r, int c) -> int {
        return (r < 0 || c < 0 || r >= rows || c >= cols) ? 0 : m.at<unsigned char>(r, c);
    };
    for (int it = 0; it < iterations; ++it) {
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass decides from a snapshot, so pixels cleared earlier in the scan do not
            // affect their neighbours' tests.
            const cv::Mat copy = out.clone();
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c) {
                    if (copy.at<unsigned char>(r, c) != 1) {
                        continue;
                    }
                    const int n = at(copy, r - 1, c), ne = at(copy, r - 1, c + 1), e = at(copy, r, c + 1),
                              se = at(copy, r + 1, c + 1), s = at(copy, r + 1, c),
                              sw = at(copy, r + 1, c - 1), w = at(copy, r, c - 1),
                              nw = at(copy, r - 1, c - 1);
                    const int sum = n + ne + e + se + s + sw + w + nw;
                    // Fewer than two set neighbours means a line end or a lone pixel, more than
                    // six the interior; both stay.
                    if (sum < 2 || sum > 6) {
                        continue;
                    }
                    // n stands at both ends to close the ring. One rise means the set neighbours
                    // form a single run; with just n and s set there are two, and clearing the
                    // pixel would cut the line.
                    const int seq[9] = {n, ne, e, se, s, sw, w, nw, n};
                    int rises = 0;
                    for (int k = 0; k < 8; ++k) {
                        if (seq[k] == 0 && seq[k + 1] == 1) {
                            ++rises;
                        }
                    }
                    if (rises != 1) {
                        continue;
                    }
                    // Pass 0 clears where e or s is 0, or both n and w are; pass 1 takes the
                    // opposite sides.
                    const bool cond =
                        pass == 0 ? (n * e * s == 0 && e * s * w == 0) : (n * e * w == 0 && w * s * n == 0);
                    if (cond) {
                        out.at<unsigned char>(r, c) = 0;
                    }
                }
            }
        }
    }
}
