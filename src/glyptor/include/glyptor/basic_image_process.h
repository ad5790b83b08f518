#pragma once
// CBasicImageProcess: picture-file helpers of libglyptor (square canvas, JPEG save,
// thinning) and two small text helpers.

#include <opencv2/core/types_c.h>

#include <string>

#include "glyptor/glyptor_export.h"

class GLYPTOR_API CBasicImageProcess {
public:
    CBasicImageProcess();
    virtual ~CBasicImageProcess();

    // Centres a picture smaller than width x height on a canvas of that size filled with
    // its top-left colour; a picture that reaches the size in one direction is saved as
    // it is. False when the picture cannot be read, the size is below 1 or the save fails.
    bool ResizeImageToSpecificalSize(char* inPath, int width, int height, char* outPath);
    // Saves only when the path ends in ".jpg" (any letter case).
    void SaveImageToJPG(const IplImage* image, const char* path);
    bool GetFileTitleAndExt(std::wstring path, std::wstring& title, std::wstring& ext);
    std::wstring& String_Replace(std::wstring& text, const std::wstring& from, const std::wstring& to);
    // Zhang-Suen thinning of an 8-bit one-channel image of 0 and 1, exactly `iterations`
    // times; src is copied into dst first.
    void cvThin(IplImage* src, IplImage* dst, int iterations);
};
