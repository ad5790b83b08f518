#pragma once
// The settings kept between runs: one JSON file "printerconfig" in the maker folder of the
// data root, loaded once at start-up into one process-wide tree of sections and keys and
// saved by rewriting the whole file. Section "Global" holds the application settings,
// "Printer" + serial number those of one printer. Value keys hold JSON strings, item keys
// any JSON value. Section and key names match without regard to ASCII letter case; a key
// that is written moves to the end of its section. Every operation may run on any thread.

#include <cjson/cJSON.h>

#include <string>

// Failure codes of the store.
inline constexpr int kConfigNoLines = -201;
inline constexpr int kConfigNotJson = -202;
inline constexpr int kConfigNoTreeToWrite = -203;
inline constexpr int kConfigItemMissing = -204;
inline constexpr int kConfigSectionMissing = -205;
inline constexpr int kConfigKeyMissing = -206;
inline constexpr int kConfigFileMissing = -207;
inline constexpr int kConfigFileNotReadWritable = -208;
inline constexpr int kConfigNoTree = -209;

// Loads the file into the tree: 0, -201 (empty file, kept), -202 (not JSON: the file is
// moved aside to "printerconfig.broken", the tree emptied), -207 (no file), -208 (not
// readable and writable: moved aside likewise).
int ReadConfigFile();
// Saves the whole tree as compact JSON + LF. The text goes to a temporary file of the same
// folder (readable by the user only) that then replaces the old file, so a failed save
// leaves the old file whole. 0, -203, -3501 (cannot create), -3502 (cannot write).
int WriteConfigFile();

// 0 and the string (an item key gives its compact JSON text); -205 or -206 (reported,
// value emptied), -209.
int ReadConfigValue(const std::string& section, const std::string& key, std::string& value);
// The text of a key that may well be absent (optional settings): true and the text, or false
// without a report.
bool FindConfigText(const std::string& section, const std::string& key, std::string& value);
// Replaces the key (appended at the end of its section); saves when `save` is set.
int WriteConfigValue(const std::string& section, const std::string& key, const std::string& value, bool save);
// 0 and the item as formatted JSON; -204 (reported, text unchanged), -209.
int ReadConfigItem(const std::string& section, const std::string& key, std::string& text);
// Stores a copy of `item` (the caller keeps its own) and saves.
int WriteConfigItem(const std::string& section, const std::string& key, const cJSON* item);
// Removes the key or the section when present and then saves; nothing when absent.
void DeleteConfigKey(const std::string& section, const std::string& key);
void DeleteConfigSection(const std::string& section);

// Makes the tree an empty object again, as at program load (tests; nothing is saved).
void ResetConfigTree();
