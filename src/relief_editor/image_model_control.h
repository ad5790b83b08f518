#pragma once
// A shared holder of the editor's relief bridge, made on first use.

class ImageModel;

class ImageModelControl {
public:
    static ImageModelControl* shareInstance();
    ImageModel* imageModel = nullptr;
};
