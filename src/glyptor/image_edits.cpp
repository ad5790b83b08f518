// Edits of the working image and its hole mask: draw and cut commits, cropping, erasing,
// and shapes drawn by the engine itself.

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "draw_on_board.h"
#include "glyptor/image_process.h"
#include "ipl_image_helpers.h"

using glyptor::AsMat;

namespace {

// Gray of a picture: `bgrWeights` weighs the channels as blue-green-red, otherwise with
// the red-green-blue weights on the stored order (0.299 on the first channel).
cv::Mat GrayOf(const IplImage* image, bool bgrWeights) {
    const cv::Mat in = AsMat(image);
    cv::Mat gray;
    switch (in.channels()) {
        case 1:
            // Cloned so that the gray owns its pixels, as the converted ones do.
            gray = in.clone();
            break;
        case 4:
            cv::cvtColor(in, gray, bgrWeights ? cv::COLOR_BGRA2GRAY : cv::COLOR_RGBA2GRAY);
            break;
        default:
            cv::cvtColor(in, gray, bgrWeights ? cv::COLOR_BGR2GRAY : cv::COLOR_RGB2GRAY);
            break;
    }
    return gray;
}

bool SameSize(const IplImage* a, const IplImage* b) {
    return a->width == b->width && a->height == b->height;
}

// Guards the copies into out: copyTo gives a matrix of another size or type new storage, so the
// result would not reach the caller's image.
bool LikeImage(const IplImage* a, const IplImage* b) {
    return SameSize(a, b) && a->nChannels == b->nChannels && a->depth == b->depth;
}

}  // namespace

// The drawing goes first, so a cut in the same call also removes fresh strokes. The result is true
// even if Draw or AddHole refused, and AddProcessToBackMatrix runs once per call, after both.
bool CImageProcess::DrawOnImage(const IplImage* draw, const IplImage* cut, int x, int y, IplImage* out, int,
                                int, int) {
    if (draw) {
        Draw(draw, x, y, out);
    }
    if (cut) {
        AddHole(cut, x, y, out);
    }
    AddProcessToBackMatrix();
    return true;
}

bool CImageProcess::Draw(const IplImage* draw, int x, int y, IplImage* out) {
    // An offset equal to the width or height passes; the overlap is then empty and the call still
    // succeeds.
    if (!glyptor::HasPixels(inputImage) || !glyptor::HasPixels(draw) || inputImage->width < x ||
        inputImage->height < y) {
        return false;
    }
    // A negative offset moves the drawing to the edge rather than cropping it: x = -20 places its
    // first column at 0.
    x = std::max(x, 0);
    y = std::max(y, 0);
    cv::Mat stroke;
    // Gray up to 245 counts as stroke, anything brighter as background that leaves the picture as
    // it is.
    cv::threshold(GrayOf(draw, true), stroke, 245, 255, cv::THRESH_BINARY_INV);
    // The part that fits: a drawing 50 wide at x = 80 on a picture 100 wide gives min(100, 130) -
    // 80 = 20 columns.
    const int w = std::min(inputImage->width, x + draw->width) - x;
    const int h = std::min(inputImage->height, y + draw->height) - y;
    cv::Mat work = AsMat(inputImage);
    if (w > 0 && h > 0) {
        const cv::Rect part(0, 0, w, h);
        cv::Mat region = work(cv::Rect(x, y, w, h));
        cv::Mat source;
        if (inputImage->nChannels == 1) {
            source = GrayOf(draw, true);
        } else if (draw->nChannels == 4) {
            cv::cvtColor(AsMat(draw), source, cv::COLOR_BGRA2BGR);
        } else {
            source = AsMat(draw);
        }
        // copyTo writes into the picture only if both sides have the same format; with differing
        // channel counts nothing is painted.
        if (source.channels() == region.channels()) {
            source(part).copyTo(region, stroke(part));
        }
    }
    if (out && out != inputImage && LikeImage(out, inputImage)) {
        cv::Mat o = AsMat(out);
        work.copyTo(o);
    }
    return true;
}

bool CImageProcess::AddHole(const IplImage* cut, int x, int y, IplImage* out) {
    // The cut has to cover the whole picture, so x and y take part in this range check but do not
    // shift it.
    if (!glyptor::HasPixels(inputImage) || !m_mask_Image || inputImage->width < x || inputImage->height < y ||
        !glyptor::HasPixels(cut) || !SameSize(cut, inputImage)) {
        return false;
    }
    cv::Mat holes;
    // Gray up to 200 becomes a hole, brighter pixels stay.
    cv::threshold(GrayOf(cut, false), holes, 200, 255, cv::THRESH_BINARY_INV);
    cv::Mat mask = AsMat(m_mask_Image);
    // The addition saturates, 255 + 255 = 255, so earlier holes remain holes.
    cv::add(mask, holes, mask);
    cv::Mat work = AsMat(inputImage);
    cv::Mat kept = cv::Mat::zeros(work.size(), work.type());
    // Only a mask value of exactly 255 blanks a pixel; kept starts at zero, so hole pixels end up
    // black.
    work.copyTo(kept, mask != 255);
    kept.copyTo(work);
    if (out && out != inputImage && LikeImage(out, inputImage)) {
        cv::Mat o = AsMat(out);
        kept.copyTo(o);
    }
    return true;
}

// Works the other way round from AddHole: gray above 200 is cut away and darker pixels are kept.
// The picture and mask are then cropped to what remains, so their size changes and pointers to the
// old images become invalid.
bool CImageProcess::CutImage(const IplImage* cut, int x, int y) {
    if (!glyptor::HasPixels(inputImage) || !m_mask_Image || inputImage->width < x || inputImage->height < y ||
        !glyptor::HasPixels(cut) || !SameSize(cut, inputImage)) {
        return false;
    }
    cv::Mat away;
    cv::threshold(GrayOf(cut, false), away, 200, 255, cv::THRESH_BINARY);
    cv::Mat mask = AsMat(m_mask_Image);
    cv::add(mask, away, mask);
    std::vector<cv::Point> keptPixels;
    cv::findNonZero(away == 0, keptPixels);
    if (keptPixels.empty()) {
        return false;
    }
    // The highest row and column fall outside the rectangle; a rectangle without width or
    // height keeps nothing, so it fails like no kept pixel.
    const cv::Rect bounds = cv::boundingRect(keptPixels);
    // Kept columns 10 to 19 give a width of 10 and a rectangle of 9, columns 10 to 18.
    const cv::Rect rect(bounds.x, bounds.y, bounds.width - 1, bounds.height - 1);
    if (rect.width <= 0 || rect.height <= 0) {
        return false;
    }
    // Both new images must be built before the old ones are released, because their pixels are
    // read from the old ones.
    IplImage* newMask = glyptor::NewImageFrom(mask(rect));
    IplImage* newImage = glyptor::NewImage(rect.width, rect.height, inputImage->depth, inputImage->nChannels);
    cv::Mat dst = AsMat(newImage);
    // Pixels with a mask value above 125 are not copied and keep what NewImage put there.
    AsMat(inputImage)(rect).copyTo(dst, AsMat(newMask) <= 125);
    glyptor::ReleaseImage(inputImage);
    glyptor::ReleaseImage(m_mask_Image);
    inputImage = newImage;
    m_mask_Image = newMask;
    return true;
}

bool CImageProcess::EraseImage(const IplImage* erase, int, int, IplImage* out, int red, int green, int blue) {
    if (!glyptor::HasPixels(inputImage) || !glyptor::HasPixels(erase) || !SameSize(erase, inputImage)) {
        return false;
    }
    const cv::Mat e = AsMat(erase);
    std::vector<cv::Mat> channels;
    cv::split(e, channels);
    cv::Mat marked = cv::Mat::zeros(e.size(), CV_8UC1);
    for (int c = 0; c < std::min<int>(3, static_cast<int>(channels.size())); ++c) {
        // One channel above 5 is enough to mark a pixel, so (0, 6, 0) is erased and (5, 5, 5) is
        // not. A fourth channel is ignored.
        marked |= channels[c] > 5;
    }
    cv::Mat work = AsMat(inputImage);
    // Marked pixels take the given colour in blue-green-red order; the hole mask is left alone.
    work.setTo(cv::Scalar(blue, green, red, 0), marked);
    if (out && out != inputImage && LikeImage(out, inputImage)) {
        cv::Mat o = AsMat(out);
        work.copyTo(o);
    }
    return true;
}

// Modes 1 and 2: `filled` holds the shape in white on black; dark pixels of the cut become
// holes, so mode 1 keeps the inside and mode 2 (inverted) cuts it away.
void CImageProcess::CommitShapeCut(IplImage* filled, int mode) {
    if (mode == 2) {
        cv::Mat m = AsMat(filled);
        cv::bitwise_not(m, m);
    }
    // filled is both the cut and the output. That works because AddHole has turned it into a hole
    // matrix before it writes the result back.
    DrawOnImage(nullptr, filled, 0, 0, filled, 255, 255, 255);
}

// Mode 0 draws straight onto the picture and its mask without calling AddProcessToBackMatrix;
// modes 1 and 2 reach that call through CommitShapeCut. Other modes do nothing.
void CImageProcess::DrawRect(CvPoint p1, CvPoint p2, int thickness, int mode, int red, int green, int blue) {
    if (!inputImage) {
        return;
    }
    if (mode == 0) {
        CDrawOnBoard::drawRect(inputImage, m_mask_Image, p1, p2, thickness, red, green, blue);
    } else if (mode == 1 || mode == 2) {
        // The scratch picture takes the working picture's size because AddHole refuses a cut of
        // any other size.
        IplImage* filled = glyptor::NewImage(inputImage->width, inputImage->height, inputImage->depth,
                                             inputImage->nChannels);
        // Thickness -1 fills the shape, and the null mask keeps the real hole mask out of this
        // step.
        CDrawOnBoard::drawRect(filled, nullptr, p1, p2, -1, 255, 255, 255);
        CommitShapeCut(filled, mode);
        glyptor::ReleaseImage(filled);
    }
}

void CImageProcess::DrawLine(CvPoint p1, CvPoint p2, int thickness, int red, int green, int blue) {
    if (inputImage) {
        CDrawOnBoard::drawLine(inputImage, m_mask_Image, p1, p2, thickness, red, green, blue);
    }
}

void CImageProcess::DrawEllipse(CvBox2D area, int thickness, int mode, int red, int green, int blue) {
    if (!inputImage) {
        return;
    }
    if (mode == 0) {
        CDrawOnBoard::drawEllipse(inputImage, m_mask_Image, area, thickness, red, green, blue);
    } else if (mode == 1 || mode == 2) {
        IplImage* filled = glyptor::NewImage(inputImage->width, inputImage->height, inputImage->depth,
                                             inputImage->nChannels);
        // The caller's thickness and colour matter in mode 0 only; a cut needs the whole ellipse
        // filled with white.
        CDrawOnBoard::drawEllipse(filled, nullptr, area, -1, 255, 255, 255);
        CommitShapeCut(filled, mode);
        glyptor::ReleaseImage(filled);
    }
}

void CImageProcess::drawCurve(std::vector<CvPoint> points, int thickness, int mode, int red, int green,
                              int blue) {
    if (!inputImage) {
        return;
    }
    if (mode == 0) {
        // Drawn as an open line, and unlike the other mode 0 shapes it leaves the hole mask
        // unchanged.
        CDrawOnBoard::drawCurve(inputImage, m_mask_Image, points, thickness, red, green, blue);
    } else if (mode == 1 || mode == 2) {
        IplImage* filled = glyptor::NewImage(inputImage->width, inputImage->height, inputImage->depth,
                                             inputImage->nChannels);
        // For a cut the same points are taken as a closed polygon, whose inside is filled.
        CDrawOnBoard::drawPoly(filled, nullptr, points);
        CommitShapeCut(filled, mode);
        glyptor::ReleaseImage(filled);
    }
}
