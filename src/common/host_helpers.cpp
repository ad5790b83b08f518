#include "common/host_helpers.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "glyptor/basic_image_process.h"
#include "platform/file_panel.h"

extern char** environ;

namespace {

std::mutex OpenCommandMutex;
std::string OpenCommand = "xdg-open";

// Removes a file left from before, so that only this conversion can make the target.
void RemoveStale(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

std::wstring ConversionDetail(const std::wstring& source, const std::wstring& target) {
    return L"bmp:" + source + L"; jpg:" + target;
}

}  // namespace

std::vector<std::wstring> SupportedModelExtensions() {
    return {L"zq3", L"stl", L"obj", L"3mf", L"ply", L"off", L"3ds", L"tsk"};
}

bool IsSupportedModelFile(const std::wstring& path) {
    std::wstring base, extension;
    SplitFileName(path, base, extension);
    if (extension.empty()) return false;
    WStringToUpper(extension);
    for (std::wstring& candidate : SupportedModelExtensions())
        if (WStringToUpper(candidate) == extension) return true;
    return false;
}

std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& extension) {
    const size_t slash = path.rfind(L'/');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(L'.');
    const size_t cut = dot != std::wstring::npos && dot >= nameStart ? dot : path.size();
    return path.substr(0, cut) + L"." + extension;
}

int PNG_GetInfo(const std::wstring& path, int& width, int& height) {
    const cv::Mat image = cv::imread(WStringToString(path), cv::IMREAD_COLOR);
    if (image.empty()) return ReportError(kErrImageInfo, path, L"PNG_GetInfo");
    width = image.cols;
    height = image.rows;
    return 0;
}

int Bmp2Jpg_1000(const std::wstring& source, const std::wstring& target) {
    std::string in = WStringToString(source), out = WStringToString(target);
    RemoveStale(out);
    CBasicImageProcess images;
    if (!images.ResizeImageToSpecificalSize(in.data(), 1000, 1000, out.data()))
        return ReportError(kErrImageResize, ConversionDetail(source, target), L"Bmp2Jpg_1000");
    return 0;
}

int Bmp2Jpg(const std::wstring& source, const std::wstring& target) {
    const std::string out = WStringToString(target);
    RemoveStale(out);
    const cv::Mat image = cv::imread(WStringToString(source), cv::IMREAD_COLOR);
    bool written = false;
    if (!image.empty()) {
        try {
            written = cv::imwrite(out, image);
        } catch (const cv::Exception&) {
            written = false;  // an extension without an encoder
        }
    }
    std::error_code error;
    if (!written || !std::filesystem::exists(out, error))
        return ReportError(kErrImageConvert, ConversionDetail(source, target), L"Bmp2Jpg");
    return 0;
}

void SetDefaultOpenCommand(const std::string& command) {
    std::lock_guard<std::mutex> lock(OpenCommandMutex);
    OpenCommand = command.empty() ? "xdg-open" : command;
}

void RunExecv(const std::wstring& path, const std::wstring* arguments) {
    std::wstring text = path;
    if (arguments != nullptr) text += L" " + *arguments;
    std::wstring shown = text;
    WStringReplaceAll(shown, L" ", L"\\ ");
    WriteLog(L"RunExecv path: ", L"open " + shown);

    std::string command;
    {
        std::lock_guard<std::mutex> lock(OpenCommandMutex);
        command = OpenCommand;
    }
    const std::string argument = WStringToString(text);
    char* argv[] = {command.data(), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int GetFolderName(std::wstring& folder, const std::wstring& message) {
    platform::OpenPanelRequest request;
    request.message = message;
    request.prompt = L"Save";  // the panel's text when choosing and creating folders alike
    request.chooseFiles = false;
    request.chooseDirectories = true;
    request.multipleSelection = false;
    request.createDirectories = true;
    const std::optional<std::vector<std::wstring>> chosen = platform::RunOpenPanel(request);
    if (!chosen || chosen->empty()) return ReportError(kErrFolderCancelled, L"GetFolderName");
    folder = chosen->front();
    return 0;
}
