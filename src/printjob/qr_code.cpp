/*
 * Builds a small JSON text from serial and device, encodes it as a grid of modules, enlarges that
 * to a picture and compresses it to JPEG in memory. qrCodeSNnumber drives these steps, then shows
 * the save panel and writes the same bytes to the chosen path. The main page stays locked from
 * before the drawing until after the writing.
 */
#include "printjob/qr_code.h"

#include <cjson/cJSON.h>
#include <qrencode.h>

#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "common/app_utile.h"
#include "common/custome_panel.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"
#include "platform/replace_file.h"
#include "printjob/print_config.h"

namespace {

constexpr int kQuietZoneModules = 4;

}  // namespace

cv::Mat QRCodeGenerator::qrImageForString(const std::string& text, double imageSize, const cv::Mat* logoImage,
                                          double logoScaleToSuperView) {
    (void)logoImage;
    (void)logoScaleToSuperView;
    // Version 0 lets libqrencode choose the smallest symbol that fits. The deleter releases the
    // code on every return path.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    const int size = static_cast<int>(imageSize);
    if (!code || size <= 0) return {};
    // The quiet zone lies on both sides: a code 25 modules wide needs a grid of 33.
    const int modules = code->width + 2 * kQuietZoneModules;
    cv::Mat grid(modules, modules, CV_8UC1, cv::Scalar(255));
    // Only the lowest bit of a data byte tells dark from light; the others describe the module's
    // role. The grid starts white, so only dark modules are written.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                grid.at<uint8_t>(y + kQuietZoneModules, x + kQuietZoneModules) = 0;
    cv::Mat picture;
    // Nearest-neighbour scaling keeps edges pure black and white, where interpolation would add
    // grey.
    cv::resize(grid, picture, cv::Size(size, size), 0, 0, cv::INTER_NEAREST);
    return picture;
}

std::string QRCodeManger::QRCodeText(const std::string& serial, const std::string& device) {
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "TYPE", "SN");
    cJSON_AddStringToObject(object, "SN", serial.c_str());
    cJSON_AddStringToObject(object, "DEVICE", device.c_str());
    const std::string text = VHAppUtile::convertDictionaryToJsonData(object).value_or("");
    cJSON_Delete(object);
    return text;
}

void QRCodeManger::qrCodeSNnumber(const std::string& serial, const std::string& device) {
    CPrintConfig* config = CPrintConfig::instance();
    // The unlock at the end must be reached, so an early return in between would leave the page
    // locked.
    config->CallPageFunction("SYNC.lockAll", {"1"});
    const cv::Mat picture = QRCodeGenerator::qrImageForString(QRCodeText(serial, device), 800, nullptr, 0.2);
    std::vector<uint8_t> jpeg;
    if (!picture.empty()) cv::imencode(".jpg", picture, jpeg);
    const platform::SavePanelRequest request = CustomePanel::savePanelWithAllowedFileTypes(
        std::vector<std::wstring>{L"jpg", L"png"}, std::wstring(L"SAVE QRCode"), std::wstring(L"SAVE"),
        std::string(jpeg.begin(), jpeg.end()));
    const std::optional<std::wstring> path = platform::RunSavePanel(request);
    // A cancelled panel gives no path, and a failed drawing leaves jpeg empty; in both cases no
    // file is written.
    if (path && !jpeg.empty()) {
        const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        if (ReplaceFileContents(WStringToString(*path), bytes)) WriteLogA("Image Save Local Success");
    }
    config->CallPageFunction("SYNC.lockAll", {"0"});
}
