// Text relief: text drawn with FreeType into a black-and-white picture, its outlines found
// with their nesting, simplified, triangulated with their holes and extruded.

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "cdt/constrained_triangulation.h"
#include "contour_hierarchy.h"
#include "cvx_text.h"
#include "glyptor/image_process.h"
#include "ipl_image_helpers.h"
#include "surface_emit.h"

using glyptor::EmitTriangle;

std::unordered_map<int, CountorLayer>& coutourRelaship() {
    thread_local std::unordered_map<int, CountorLayer> layers;
    return layers;
}

namespace {

// The text up to `length` characters, or null when there is nothing but spaces and NULs.
bool HasVisibleText(const wchar_t* text, int length) {
    for (int i = 0; i < length; ++i) {
        if (text[i] != L' ' && text[i] != 0) {
            return true;
        }
    }
    return false;
}

std::wstring TextOf(const wchar_t* text, int length) {
    std::wstring s(text, text + length);
    const auto end = s.find(L'\0');
    return end == std::wstring::npos ? s : s.substr(0, end);
}

// Keeps each distinct point at its last occurrence, in order.
std::vector<cv::Point> WithoutRepeats(const std::vector<cv::Point>& polygon) {
    std::vector<cv::Point> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        if (std::find(polygon.begin() + static_cast<long>(i) + 1, polygon.end(), polygon[i]) ==
            polygon.end()) {
            out.push_back(polygon[i]);
        }
    }
    return out;
}

std::vector<cdt::Point> ToCdt(const std::vector<cv::Point>& polygon) {
    std::vector<cdt::Point> out;
    out.reserve(polygon.size());
    for (const cv::Point& p : polygon) {
        out.push_back(cdt::Point{static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    return out;
}

CvPoint3D32f Model(double x, double y, double z) {
    return cvPoint3D32f(static_cast<float>(x), static_cast<float>(-y), static_cast<float>(z));
}

}  // namespace

int CImageProcess::OpenImage(const char* fontPath, const wchar_t* text, int length,
                             std::vector<Surface>& surfaces, IVSufaceDelegate* delegate, double pixelSize,
                             double spaceRatio, double gapRatio, double fourth, double height) {
    if (!fontPath || !text || length <= 0 || !HasVisibleText(text, length)) {
        return 0;
    }
    CvxText writer(fontPath);
    CvScalar size = cvScalar(pixelSize, spaceRatio, gapRatio, fourth);
    writer.setFont(nullptr, &size);
    const int width = static_cast<int>((length + 2) * pixelSize);
    const int rows = static_cast<int>(2 * pixelSize);
    if (width <= 0 || rows <= 0) {
        return 0;
    }
    IplImage* picture = glyptor::NewImage(width, rows, IPL_DEPTH_8U, 1);
    const std::wstring line = TextOf(text, length);
    writer.putText(picture, line.c_str(), cvPoint(static_cast<int>(pixelSize), static_cast<int>(pixelSize)));
    cv::Mat m = glyptor::AsMat(picture);
    cv::threshold(m, m, 120, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(m, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    FindCountorRelationship(contours, hierarchy);
    std::vector<std::vector<cv::Point>> polygons(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) {
        cv::approxPolyDP(contours[i], polygons[i], 1.0, true);
    }
    IplImage* colour = glyptor::NewImage(width, rows, IPL_DEPTH_8U, 3);
    creareTriangle(contours, polygons, height, colour, surfaces, delegate);
    glyptor::ReleaseImage(colour);
    glyptor::ReleaseImage(picture);
    return 0;
}

int CImageProcess::OpenImage(const unsigned char* fontData, long dataSize, const wchar_t* text, int length,
                             std::vector<Surface>& surfaces, IVSufaceDelegate* delegate, double pixelSize,
                             double spaceRatio, double gapRatio, double fourth, double) {
    if (!fontData || !text || length <= 0) {
        return 0;
    }
    CvxText writer(fontData, dataSize);
    CvScalar size = cvScalar(pixelSize, spaceRatio, gapRatio, fourth);
    writer.setFont(nullptr, &size);
    const int width = static_cast<int>(2 * length * pixelSize);
    const int rows = static_cast<int>(3 * pixelSize);
    if (width <= 0 || rows <= 0) {
        return 0;
    }
    IplImage* picture = glyptor::NewImage(width, rows, IPL_DEPTH_8U, 1);
    const std::wstring line = TextOf(text, length);
    writer.putText(picture, line.c_str(),
                   cvPoint(static_cast<int>(pixelSize), static_cast<int>(2 * pixelSize)));
    const float relief = m_fUserheight;
    const float base = m_fSubstrateHeight;
    m_fUserheight = 1;
    m_fSubstrateHeight = 0;
    OpenImage(picture);
    m_Method = 2;
    m_nShape = 9;
    m_fh = 50;
    m_fw = 50.0 * picture->width / picture->height;
    image2thereD(surfaces, delegate, nullptr);
    m_fUserheight = relief;
    m_fSubstrateHeight = base;
    glyptor::ReleaseImage(picture);
    return 0;
}

void CImageProcess::FindCountorRelationship(std::vector<std::vector<cv::Point>> contours,
                                            std::vector<cv::Vec4i> hierarchy) {
    auto& layers = coutourRelaship();
    layers.clear();
    layers[0];
    for (size_t i = 0; i < contours.size() && i < hierarchy.size(); ++i) {
        const int index = static_cast<int>(i);
        const int parent = hierarchy[i][3];
        if (parent < 0) {
            layers[0].contours[index];
            continue;
        }
        const int existing = static_cast<int>(layers.size());
        for (int layer = 0; layer < existing; ++layer) {
            auto& contoursOfLayer = layers[layer].contours;
            const auto found = contoursOfLayer.find(parent);
            if (found != contoursOfLayer.end()) {
                found->second.push_back(index);
                layers[layer + 1].contours[index];
                break;
            }
        }
    }
}

void CImageProcess::creareTriangle(const std::vector<std::vector<cv::Point>>&,
                                   const std::vector<std::vector<cv::Point>>& polygons, double height,
                                   IplImage*, std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    auto& layers = coutourRelaship();
    auto walls = [&](const std::vector<cv::Point>& polygon) {
        if (polygon.size() < 2) {
            return;
        }
        addFontSide(polygon.back(), polygon.front(), height, surfaces, delegate);
        for (size_t k = 1; k < polygon.size(); ++k) {
            addFontSide(polygon[k - 1], polygon[k], height, surfaces, delegate);
        }
    };
    const int count = static_cast<int>(layers.size());
    for (int layer = 0; layer < count; layer += 2) {
        const auto found = layers.find(layer);
        if (found == layers.end()) {
            continue;
        }
        for (const auto& [index, children] : found->second.contours) {
            if (index < 0 || static_cast<size_t>(index) >= polygons.size()) {
                continue;
            }
            const std::vector<cv::Point> outline = WithoutRepeats(polygons[index]);
            walls(outline);
            cdt::ConstrainedTriangulation triangulation(ToCdt(outline));
            for (const int child : children) {
                if (child < 0 || static_cast<size_t>(child) >= polygons.size()) {
                    continue;
                }
                const std::vector<cv::Point> hole = WithoutRepeats(polygons[child]);
                walls(hole);
                triangulation.AddHole(ToCdt(hole));
            }
            triangulation.Triangulate();
            for (const cdt::Triangle& t : triangulation.GetTriangles()) {
                const cdt::Point &p0 = t.p[0], &p1 = t.p[1], &p2 = t.p[2];
                EmitTriangle(Model(p0.x, p0.y, height), Model(p2.x, p2.y, height), Model(p1.x, p1.y, height),
                             surfaces, delegate);
                EmitTriangle(Model(p0.x, p0.y, 0), Model(p1.x, p1.y, 0), Model(p2.x, p2.y, 0), surfaces,
                             delegate);
            }
        }
    }
}

void CImageProcess::addFontSide(cv::Point a, cv::Point b, double height, std::vector<Surface>& surfaces,
                                IVSufaceDelegate* delegate) {
    const CvPoint3D32f a0 = Model(a.x, a.y, 0), b0 = Model(b.x, b.y, 0);
    const CvPoint3D32f ah = Model(a.x, a.y, height), bh = Model(b.x, b.y, height);
    EmitTriangle(a0, b0, bh, surfaces, delegate);
    EmitTriangle(a0, bh, ah, surfaces, delegate);
}
