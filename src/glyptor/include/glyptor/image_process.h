#pragma once
// CImageProcess: the relief engine. It holds the working picture and its hole mask, the
// relief parameters and the matrices the pipeline fills, and streams the triangles of the
// chosen shape to the caller's delegate. The application embeds it by value and reads or
// writes some data members directly, so the members stay public and in this order.
//
// Grids are [row][column] with rows from the top of the picture. The engine owns every
// image, matrix and snapshot it holds; it starts no thread and takes no lock.

#include <opencv2/core/types_c.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "glyptor/glyptor_export.h"
#include "glyptor/gray_agorithm.h"
#include "glyptor/relief_types.h"
#include "glyptor/shape_process.h"

class GLYPTOR_API CImageProcess {
public:
    CImageProcess();
    virtual ~CImageProcess();
    CImageProcess(const CImageProcess&) = delete;
    CImageProcess& operator=(const CImageProcess&) = delete;

    // Opening a picture.
    IplImage* OpenImage(const char* path, int mode);
    void OpenImage(IplImage* image);
    bool OpenImage(int** cells, int rows, int cols, bool a, bool b);
    bool OpenImage(int width, int height);
    // Text relief: the text drawn with the font, its outlines triangulated and extruded to
    // `height`; the triangles are appended through the delegate (x = picture column,
    // y = -picture row, one unit per pixel). Returns 0.
    int OpenImage(const char* fontPath, const wchar_t* text, int length, std::vector<Surface>& surfaces,
                  IVSufaceDelegate* delegate, double pixelSize, double spaceRatio, double gapRatio,
                  double fourth, double height);
    // The text drawn with a font from memory, run through the pipeline as the text shape.
    int OpenImage(const unsigned char* fontData, long dataSize, const wchar_t* text, int length,
                  std::vector<Surface>& surfaces, IVSufaceDelegate* delegate, double pixelSize,
                  double spaceRatio, double gapRatio, double fourth, double fifth);

    // Parameters.
    void SetShape(SHAPE s);
    int GetShape();
    void SetSlice();
    float GetSlices();
    void SetProcessStyle(STYLE s);
    void setModelSize(double w, double h, double z);
    void getModelSize(double& w, double& h, double& z);
    void setMargin(float right, float top, float left, float bottom);
    void getMargin(float& right, float& top, float& left, float& bottom);
    void setModelColor(double red, double green, double blue);
    void getModelColor(double& red, double& green, double& blue);
    void setImageInorOut(bool in);
    void setPrinterSize(int minX, int minY, int width, int height);
    void setImageFrom(IMAGEFROM from);
    void InitialImage();

    // Images.
    IplImage* GetInputImage();
    IplImage* GetGrayImage();
    IplImage* ReverseImage();
    void setMaskImage(IplImage* mask);

    // Fitting the model size to the content rectangle.
    void FitPortortion(double& w, double& h);
    void FitPortortionNoSetSize(double& w, double& h);
    void MatchSize2Printer(Surface& s);

    // The pipeline.
    int image2thereD(std::vector<Surface>& surfaces, IVSufaceDelegate* delegate, IplImage* out);
    bool Preprocess();
    bool GetImageInformation();
    bool CaculateHeight();
    bool PointsProcess(std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    void Initial();
    void deleteNormVal();
    void ProcessMaskHeight(int row, int col);
    void AddShapeHeight();
    void shapeHeightInitial();
    void shape(int row, int col, float diagonal);
    bool SquareGame(int** cells, int rows, int cols, bool a, bool b, std::vector<Surface>& surfaces,
                    IVSufaceDelegate* delegate);
    void AddSideSurfaces(float columns, float rows, std::vector<Surface>& surfaces,
                         IVSufaceDelegate* delegate);
    bool JudgeTheSurface(double a, double b, double c);

    // Text relief steps.
    void FindCountorRelationship(std::vector<std::vector<cv::Point>> contours,
                                 std::vector<cv::Vec4i> hierarchy);
    void creareTriangle(const std::vector<std::vector<cv::Point>>& contours,
                        const std::vector<std::vector<cv::Point>>& polygons, double height, IplImage* picture,
                        std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    void addFontSide(cv::Point a, cv::Point b, double height, std::vector<Surface>& surfaces,
                     IVSufaceDelegate* delegate);

    // Edit steps: commits of draw and cut images, cropping, erasing, shapes drawn by the
    // engine, and the undo snapshots (at most five, oldest first).
    bool DrawOnImage(const IplImage* draw, const IplImage* cut, int x, int y, IplImage* out, int, int, int);
    bool Draw(const IplImage* draw, int x, int y, IplImage* out);
    bool AddHole(const IplImage* cut, int x, int y, IplImage* out);
    void AddProcessToBackMatrix();
    bool CutImage(const IplImage* cut, int x, int y);
    bool EraseImage(const IplImage* erase, int, int, IplImage* out, int red, int green, int blue);
    void Undo();
    void Redo();
    bool CanReturnBack();
    bool CanForward();
    void turnToSpecificalStep(const int& step);
    void backToInitial();
    void addInitialMatrix();
    void ClearInitialMatrix();
    bool ClearBackAndFrontList();
    // mode 0 draws on the picture and clears the holes along the shape; 1 keeps only the
    // inside, 2 cuts the inside away (both committed as a cut); other modes do nothing.
    void DrawRect(CvPoint p1, CvPoint p2, int thickness, int mode, int red, int green, int blue);
    void DrawLine(CvPoint p1, CvPoint p2, int thickness, int red, int green, int blue);
    void DrawEllipse(CvBox2D area, int thickness, int mode, int red, int green, int blue);
    void drawCurve(std::vector<CvPoint> points, int thickness, int mode, int red, int green, int blue);

    int m_Method;
    int m_nPrinterW;
    int m_nPrinterH;
    int m_nPrinterMinx;
    int m_nPrinterMiny;
    int m_nWidth;
    int m_nHeight;
    double** m_pz;
    int m_nActualMinX;
    int m_nActualMaxX;
    int m_nActualMinY;
    int m_nActualMaxY;
    bool m_bReverse;
    int m_nShape;
    shapeProcess m_shap;
    double** m_pValue;
    double E;
    double Emin;
    int m_bComeFrom;
    ShapeParameter** shapePar;
    IplImage* inputImage;
    IplImage* resizeImg;
    IplImage* grayImage;
    IplImage* m_mask_Image;
    IplImage* m_resize_mask_Image;
    IplImage* noseMask;
    IplImage* mouthMask;
    IplImage* m_pFrameMask;
    std::list<BackMatrix> m_backlist;
    std::list<BackMatrix> m_forwardlist;
    BackMatrix m_initMatrix;
    bool m_bImageIn;
    double m_fh;
    double m_fw;
    double m_fz;
    float r;
    float t;
    float l;
    float b;
    float slices;
    std::mutex mtx;
    GrayAgorithm GrayMethod;
    int test;
    double modelColor_r;
    double modelColor_g;
    double modelColor_b;
    float m_fSquaraSize;
    float m_fUserheight;
    float m_fSubstrateHeight;
    std::int64_t userID;

private:
    GLYPTOR_HIDDEN void ReleasePicture();
    GLYPTOR_HIDDEN void RestoreSnapshot(const BackMatrix& snapshot);
    GLYPTOR_HIDDEN void CommitShapeCut(IplImage* filled, int mode);
};
