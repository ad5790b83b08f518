// The relief pipeline: picture -> grid -> gray image -> heights -> triangles of the shape.

#include <opencv2/core/core_c.h>
#include <climits>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "glyptor/image_process.h"
#include "graphic_basic_algorithm.h"
#include "grid_matrix.h"
#include "ipl_image_helpers.h"

using glyptor::AsMat;
using glyptor::ReleaseImage;

// Runs the stages in a fixed order, because each one reads members that the one before has filled:
// sizes and grids, then the gray image, then the heights, then the triangles. The result tells
// which stage stopped the run (1, 2 or 3); 5 means that out does not match the input picture, and
// 0 is success. When 5 is returned, the triangles have already been handed to the delegate.
int CImageProcess::image2thereD(std::vector<Surface>& surfaces, IVSufaceDelegate* delegate, IplImage* out) {
    if (!Preprocess()) {
        return 1;
    }
    if (!GetImageInformation()) {
        return 2;
    }
    if (!CaculateHeight()) {
        return 3;
    }
    PointsProcess(surfaces, delegate);
    if (out) {
        // A size mismatch would make OpenCV throw; it is a mismatched output image too.
        if (out->nChannels != inputImage->nChannels || out->depth != inputImage->depth ||
            out->width != inputImage->width || out->height != inputImage->height) {
            return 5;
        }
        // The caller may pass the input picture itself as out, and then there is nothing to copy.
        if (out != inputImage) {
            cvCopy(inputImage, out);
        }
    }
    return 0;
}

// Drops the results of the previous run, fits the picture into the printer area and builds the
// resized picture, the resized mask and the grids for that size. An unusable picture or a null
// mask returns before anything is released, so the old results stay; the later failures come after
// the release.
bool CImageProcess::Preprocess() {
    if (!glyptor::HasPixels(inputImage) || !m_mask_Image) {
        return false;
    }
    ReleaseImage(m_resize_mask_Image);
    deleteNormVal();
    if (m_nPrinterW <= 0 || m_nPrinterH <= 0) {
        return false;
    }
    // The larger of the two ratios makes both sides fit. A picture 400 wide and 200 high on a 100
    // by 100 area gives f = max(2, 4) = 4 and a grid 100 wide and 50 high. Shape 3 fits the height
    // alone, so there f = 2 and the grid is 200 wide and 100 high.
    float f = static_cast<float>(inputImage->height) / static_cast<float>(m_nPrinterH);
    if (m_nShape != 3) {
        f = std::max(f, static_cast<float>(inputImage->width) / static_cast<float>(m_nPrinterW));
    }
    m_nWidth = static_cast<int>(static_cast<float>(inputImage->width) / f);
    m_nHeight = static_cast<int>(static_cast<float>(inputImage->height) / f);
    // Truncation can bring a very thin picture to zero: 1000 by 1 on a 100 by 100 area gives f =
    // 10 and a height of 0.
    if (m_nWidth < 1 || m_nHeight < 1) {
        return false;
    }
    Initial();
    resizeImg = cvCreateImage(cvSize(m_nWidth, m_nHeight), inputImage->depth, inputImage->nChannels);
    m_resize_mask_Image =
        cvCreateImage(cvSize(m_nWidth, m_nHeight), m_mask_Image->depth, m_mask_Image->nChannels);
    cv::Mat dst = AsMat(resizeImg);
    // dst already has the target size and type, so OpenCV writes straight into the pixels of
    // resizeImg instead of allocating a buffer of its own.
    cv::resize(AsMat(inputImage), dst, dst.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat dstMask = AsMat(m_resize_mask_Image);
    // Interpolation leaves values below 255 along the edges of the mask. AddShapeHeight clears a
    // cell only at exactly 255, so these edge cells stay part of the relief.
    cv::resize(AsMat(m_mask_Image), dstMask, dstMask.size(), 0, 0, cv::INTER_LINEAR);
    return true;
}

// Needs m_nWidth and m_nHeight to be final, as both grids take their size from them and are
// indexed row first. The outermost cells of m_pz are 0, which the drawers read as no relief.
void CImageProcess::Initial() {
    glyptor::FreeGrid(m_pz);
    glyptor::FreeGrid(m_pValue);
    m_pz = glyptor::NewGrid<double>(m_nHeight, m_nWidth, m_fSubstrateHeight);
    m_pValue = glyptor::NewGrid<double>(m_nHeight, m_nWidth, 0.0);
    for (int row = 0; row < m_nHeight; ++row) {
        for (int col = 0; col < m_nWidth; ++col) {
            if (row == 0 || col == 0 || row == m_nHeight - 1 || col == m_nWidth - 1) {
                m_pz[row][col] = 0;
            }
        }
    }
}

// Makes the gray image for methods 0 and 2. With other methods it makes none and still reports
// success.
bool CImageProcess::GetImageInformation() {
    if (!resizeImg) {
        return false;
    }
    if (m_Method == 2) {
        ReleaseImage(grayImage);
        grayImage = GrayMethod.ScrulptProcess(resizeImg, m_bReverse);
    } else if (m_Method == 0) {
        ReleaseImage(grayImage);
        grayImage = GrayMethod.GrayProcess(resizeImg, m_bReverse);
    }
    return true;
}

// Turns gray levels into raw values and then has AddShapeHeight scale them. Methods other than 0,
// 2 and 3 skip the gray image and go straight to the scaling. A gray image larger than the grid is
// accepted and its surplus ignored; a smaller one fails, because the loop would read past its
// rows.
bool CImageProcess::CaculateHeight() {
    const unsigned style = static_cast<unsigned>(m_Method);
    if (style == 0 || style == 2 || style == 3) {
        if (!grayImage || !m_pValue || grayImage->width < m_nWidth || grayImage->height < m_nHeight) {
            return false;
        }
        for (int row = 0; row < m_nHeight; ++row) {
            // Rows are reached through widthStep because IplImage rows can be padded beyond width
            // times channels.
            const auto* line =
                reinterpret_cast<const unsigned char*>(grayImage->imageData + row * grayImage->widthStep);
            for (int col = 0; col < m_nWidth; ++col) {
                m_pValue[row][col] = line[col * grayImage->nChannels];
                // The masks must be added before E is updated, so that E covers the raised values
                // and the scaled level does not pass 1.
                ProcessMaskHeight(row, col);
                E = std::max(E, m_pValue[row][col]);
                // A zero minimum scales the relief from gray level 0 and not from the darkest
                // pixel of the picture.
                Emin = 0;
            }
        }
    }
    if (!m_pz) {
        return false;
    }
    AddShapeHeight();
    return true;
}

// Adds the first channel of each mask that is present. Grid coordinates are used as mask
// coordinates without scaling, and cells beyond a smaller mask keep their value.
void CImageProcess::ProcessMaskHeight(int row, int col) {
    for (const IplImage* extra : {noseMask, mouthMask}) {
        if (extra && row < extra->height && col < extra->width) {
            const auto* line =
                reinterpret_cast<const unsigned char*>(extra->imageData + row * extra->widthStep);
            m_pValue[row][col] += line[col * extra->nChannels];
        }
    }
}

// Writes the final heights, then clears the masked cells and records the rectangle of the
// remaining ones. shapeHeightInitial has to come first, because shape() writes into the grid it
// allocates.
void CImageProcess::AddShapeHeight() {
    shapeHeightInitial();
    const float diagonal = static_cast<float>(
        std::sqrt(static_cast<double>(m_nHeight) * m_nHeight + static_cast<double>(m_nWidth) * m_nWidth));
    // Equal extremes would make the division by span below a division by zero, so a flat picture
    // gets the plain substrate height.
    const bool flat = std::fabs(E - Emin) < 1e-7;
    const float span = static_cast<float>(E - Emin);
    for (int row = 0; row < m_nHeight; ++row) {
        for (int col = 0; col < m_nWidth; ++col) {
            if (row == 0 || col == 0 || row == m_nHeight - 1 || col == m_nWidth - 1) {
                m_pz[row][col] = 0;
            } else if (flat) {
                m_pz[row][col] = m_fSubstrateHeight;
            } else {
                // With E = 255, Emin = 0, a user height of 2 and a substrate of 1, a value of 51
                // gives level 0.2 and a height of 1.4.
                const float level = static_cast<float>(m_pValue[row][col] - Emin) / span;
                m_pz[row][col] = level * m_fUserheight + m_fSubstrateHeight;
            }
            shape(row, col, diagonal);
        }
    }
    // The start values survive when there is no mask or when it is 255 throughout. The maximum
    // then lies below the minimum, which BoardScale recognises as an empty rectangle.
    int minRow = INT_MAX, minCol = INT_MAX, maxRow = INT_MIN, maxCol = INT_MIN;
    const IplImage* mask = m_resize_mask_Image;
    for (int row = 1; mask && row < m_nHeight && row < mask->height; ++row) {
        const auto* line = reinterpret_cast<const unsigned char*>(mask->imageData + row * mask->widthStep);
        for (int col = 1; col < m_nWidth && col < mask->width; ++col) {
            if (line[col * mask->nChannels] == 255) {
                m_pz[row][col] = 0;
            } else {
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
                minCol = std::min(minCol, col);
                maxCol = std::max(maxCol, col);
            }
        }
    }
    // X stands for rows and Y for columns here, matching the board shapes, where rows run along x.
    m_nActualMinX = minRow;
    m_nActualMaxX = maxRow;
    m_nActualMinY = minCol;
    m_nActualMaxY = maxCol;
}

// Also passes the grid size to the shape generator as (columns, rows). The drawers index m_pz by
// that size, so this must follow every change of the grid.
void CImageProcess::shapeHeightInitial() {
    glyptor::FreeGrid(shapePar);
    shapePar = glyptor::NewGrid<ShapeParameter>(m_nHeight, m_nWidth, ShapeParameter{0, 0, 1, 0});
    m_shap.setImageSize(m_nWidth, m_nHeight);
}

void CImageProcess::shape(int row, int col, float diagonal) {
    if (m_nShape != 8 || !shapePar) {
        return;
    }
    // The sphere has the grid diagonal as its radius, and x and y stay within half of it, so the
    // root below never sees a negative number. For 3 rows and 4 columns the diagonal is 5, and
    // cell (0, 0) gives x = y = -2.5 and z = sqrt(12.5), about 3.54.
    const float radius = diagonal / 2;
    const float x = static_cast<float>(row) - radius;
    const float y = static_cast<float>(col) - radius;
    const float z = std::sqrt(diagonal * diagonal - x * x - y * y);
    shapePar[row][col] = ShapeParameter{x, y, z, z};
}

void CImageProcess::deleteNormVal() {
    glyptor::FreeGrid(m_pz);
    glyptor::FreeGrid(m_pValue);
    glyptor::FreeGrid(shapePar);
    ReleaseImage(resizeImg);
    ReleaseImage(grayImage);
}

// Empties the list through the delegate before drawing, so a new run replaces the old triangles.
// It returns true even when there is no delegate or no grid and nothing is drawn.
bool CImageProcess::PointsProcess(std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    if (!delegate) {
        return true;
    }
    if (!surfaces.empty()) {
        delegate->ClearSurfaces(surfaces);
    }
    if (!m_pz) {
        return true;
    }
    const float w = static_cast<float>(m_fw);
    const float h = static_cast<float>(m_fh);
    const float d = static_cast<float>(m_fz);
    const float base = m_fSubstrateHeight;
    const float relief = m_fUserheight;
    switch (m_nShape) {
        case 1:
            m_shap.drawCylinder(w, h, slices, base, relief, m_pz, delegate, surfaces);
            break;
        case 2:
            slices = 1;
            // The 2 is a profile for which getCurvedPoint has no case, so the wall stays at the
            // constant radius w.
            m_shap.drawOtherShape(w, h, 1.0f, 2, base, relief, m_pz, delegate, surfaces, m_bImageIn);
            break;
        case 3:
            // drawCone receives l as ml and makes the same sign test, so the flag agrees with the
            // side on which the picture is placed.
            m_bImageIn = l < 0;
            m_shap.drawCone(w, h, d, slices, r, t, l, b, base, relief, m_pz, delegate, surfaces);
            break;
        case 4:
            slices = 1;
            m_shap.drawSquare(w, h, d, 1.0f, base, relief, m_pz, delegate, surfaces, m_bImageIn);
            break;
        case 5:
            m_shap.drawSquareLight(w, h, d, slices, base, relief, m_pz, r, t, l, b, delegate, surfaces,
                                   m_bImageIn);
            break;
        case 6:
            m_shap.drawBoard(shapePar, w, h, m_nActualMinX, m_nActualMinY, m_nActualMaxX, m_nActualMaxY, m_pz,
                             delegate, surfaces);
            break;
        case 7:
            m_shap.drawSquareSolid(w, h, d, slices, base, relief, m_pz, r, t, l, b, delegate, surfaces,
                                   m_bImageIn);
            break;
        case 9:
            m_shap.drawTEXT(shapePar, w, h, m_nActualMinX, m_nActualMinY, m_nActualMaxX, m_nActualMaxY, m_pz,
                            delegate, surfaces);
            break;
        default:
            break;
    }
    return true;
}

bool CImageProcess::SquareGame(int** cells, int rows, int cols, bool a, bool b,
                               std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    if (!cells) {
        return false;
    }
    ClearBackAndFrontList();
    ClearInitialMatrix();
    return m_shap.Square2Model(cells, rows, cols, a, b, m_fw, m_fh, m_fSubstrateHeight, m_fUserheight,
                               m_fSquaraSize, delegate, surfaces) != 0;
}

// Adds two triangles for each of the four sides, from z = 0 up to the corner heights. Each table
// row holds three points as x, y, z, with rows along x and columns along y. For rows = 3 and
// columns = 4 the far corner is at (2, 3) and takes its height from m_pz[2][3].
void CImageProcess::AddSideSurfaces(float columns, float rows, std::vector<Surface>& surfaces,
                                    IVSufaceDelegate* delegate) {
    const int lastCol = static_cast<int>(columns) - 1;
    const int lastRow = static_cast<int>(rows) - 1;
    if (!m_pz || !delegate || lastCol < 0 || lastRow < 0 || lastRow >= m_nHeight || lastCol >= m_nWidth) {
        return;
    }
    const double P = rows - 1;
    const double Q = columns - 1;
    const double z00 = m_pz[0][0], z0Q = m_pz[0][lastCol], zP0 = m_pz[lastRow][0],
                 zPQ = m_pz[lastRow][lastCol];
    const double zLast0 = m_pz[m_nHeight - 1][0];
    const double tris[8][9] = {
        {0, 0, 0, 0, 0, z00, 0, Q, 0},   {0, Q, 0, 0, 0, z00, 0, Q, z0Q},  {0, 0, 0, P, 0, 0, P, 0, zP0},
        {0, 0, 0, P, 0, zP0, 0, 0, z00}, {P, 0, 0, P, Q, 0, P, 0, zLast0}, {P, Q, 0, P, Q, zPQ, P, 0, zP0},
        {0, Q, z0Q, P, Q, zPQ, 0, Q, 0}, {0, Q, 0, P, Q, zPQ, P, Q, 0},
    };
    Surface s{};
    for (const auto& tri : tris) {
        for (int k = 0; k < 3; ++k) {
            s.p1[k] = tri[k];
            s.p2[k] = tri[3 + k];
            s.p3[k] = tri[6 + k];
        }
        GraphicBasicAlgorithm::CaculateVectorNormal(s.p1, s.p2, s.p3, s.normal);
        delegate->AddSurface(surfaces, s);
    }
}

// Truncation makes heights between -1 and 1 count as zero: (0.9, 0.9, 0.9) gives false and (0, 0,
// 1.2) gives true.
bool CImageProcess::JudgeTheSurface(double a, double b, double c) {
    return std::trunc(a) != 0 || std::trunc(b) != 0 || std::trunc(c) != 0;
}
