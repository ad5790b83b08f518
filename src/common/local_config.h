#pragma once
// The local settings file "config" among the package resources: a few tuning values of the
// task composition and the printer link, and a data folder that may replace the data root.
// Read once at start-up, before any thread that reads the values exists.

#include <string>

// A folder named by the settings file, with its presence flag.
struct ConfiguredFolder {
    std::wstring path;
    bool present = false;
};

// The "path_temp" folder: recorded only when it exists, one trailing "/" or "\" removed.
extern ConfiguredFolder ConfiguredDataRoot;
// The name the data-folder code uses for the same value.
inline ConfiguredFolder& ConfiguredTempPath = ConfiguredDataRoot;

extern int LayerStartX;           // "layer_start_x", 0
extern int LayerStartY;           // "layer_start_y", 0
extern int LayerStartZ;           // "layer_start_z", 0
extern int LayerStartMode;        // "layer_start_mode", -1: no start point
extern int NoRaftSpeedScale;      // "noraft_speed_scale", percent, 0
extern int TaskUploadBlockLevel;  // "USB_speed", 2

// Reads <resource folder>/config; a missing or unreadable file leaves every value as it is.
void LocalConfig();
// Every value back to its default, as at process start.
void ResetLocalConfig();
