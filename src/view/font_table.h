#pragma once
// The process-wide font table of the text tools: font name (the file name without ".ttf")
// to font value (the full path of the file), ordered by name. The editor's font-list
// request refills it from the package's "NFonts" folder; the scene renderer reads it to show
// a text solid's font by name. Any thread: every access takes the table's lock.

#include <map>
#include <string>

using FontTableMap = std::map<std::wstring, std::wstring>;

// Empties the table, then adds every ".ttf" file of "<resources>/NFonts" (letter case of
// the extension ignored). Returns the number of entries.
int RefillFontTable();
void SetFontTable(const FontTableMap& table);
FontTableMap GetFontTable();
