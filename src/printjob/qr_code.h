#pragma once
// The device QR code that the device pages let the user save: the printer's serial number
// and a device text as JSON, drawn as an 800-pixel square picture and written as JPEG.

#include <opencv2/core.hpp>
#include <string>

// Draws QR codes (libqrencode): dark modules on white with a four-module quiet zone.
class QRCodeGenerator {
public:
    // A size × size 8-bit grey picture encoding the text; empty when the text cannot be
    // encoded. The logo is not drawn when none is given (the only use).
    static cv::Mat qrImageForString(const std::string& text, double imageSize, const cv::Mat* logoImage,
                                    double logoScaleToSuperView);
};

class QRCodeManger {
public:
    // The code's text: pretty-printed JSON {"TYPE": "SN", "SN": serial, "DEVICE": device}.
    static std::string QRCodeText(const std::string& serial, const std::string& device);
    // Locks the main page, shows the save panel ("jpg", "png") and writes the picture to the
    // chosen path in JPEG form whatever its extension; unlocks the page in every case.
    static void qrCodeSNnumber(const std::string& serial, const std::string& device);
};
