#pragma once
// The system functions of the settings pages: colour themes for the whole interface, the
// deletion of downloaded models and caches, the cloud transport mode (read by the cloud
// calls on every call) and the notification close. One process-wide object.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The values one colour theme gives the 3D view and the image editor; colours are red,
// green, blue, alpha.
struct ColourTheme {
    std::string name;
    int viewTheme = 0;
    std::array<std::array<std::uint8_t, 4>, 4> platformColours{};
    std::array<std::uint8_t, 4> manipulatorColour{};
    int editorBackground = 0;
};

class SystemCtrl {
public:
    static SystemCtrl* instance();

    // "color-default", "color-one" or "color-two" ("color-lumra" means "color-default"):
    // raises "Color.change" in the main page, applies the theme's values to the 3D view and
    // the editor and stores the name in Global/"Color". Other names are raised and stored
    // but change no view; an empty name changes nothing.
    void ChangeColor(const std::string& name);
    // Deletes every file below the user's model folder. A link is deleted itself; what it
    // points to, inside or outside the folder, stays.
    void DeleteAllModels();
    // Deletes the temporary files, the cached banners and videos, the configuration file,
    // the print-parameter database and the vendor material file.
    void DeleteAllCache();
    // Global/"Thrift": true (the RPC transport) when the stored text's leading digits are
    // non-zero. A missing key is stored as "0" first.
    bool Thrift_GetMode();
    // Stores "1" or "0" and saves the configuration file.
    void Thrift_SetMode(bool on);
    // Signals the notification-close semaphore once.
    void NotifyClose();

    // The table's theme of that name, or null.
    static const ColourTheme* FindColourTheme(const std::string& name);
    // Where the theme values go (the shell's setter of the 3D view and the image editor);
    // without one, themes change only the page and the setting.
    static void SetColourThemeSink(std::function<void(const ColourTheme&)> sink);

private:
    SystemCtrl() = default;
};

// Deletes each listed path without following links: a link goes, its target stays.
void DeleteListedFiles(const std::wstring& folder);
