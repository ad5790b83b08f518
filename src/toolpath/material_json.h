#pragma once
// Readers of the material record's JSON members. Keys are looked up as cJSON does, without
// regard to letter case. Numbers take the value cJSON keeps for the node, which is 0 for a
// string, an array or an object.

#include <cstddef>
#include <cstdint>
#include <string>

struct cJSON;

// True and the value when the key is present; the value stays as it was otherwise.
bool JsonGetInt(const cJSON* object, const char* key, int32_t& value);
bool JsonGetFloat(const cJSON* object, const char* key, float& value);

// Copy the first min(count, array size) items; the later ones stay as they were. Always
// true, also when the key is missing or no array.
bool JsonGetIntArray(const cJSON* object, const char* key, int32_t* values, int count);
bool JsonGetFloatArray(const cJSON* object, const char* key, float* values, int count);

// A text member: true when the key is present. A value that is no string reads as empty.
bool JsonGetText(const cJSON* object, const char* key, std::string& value);

// Copies text into a field of `size` bytes: at most size - 1 bytes, never a partial
// UTF-8 character, the rest of the field zero.
void CopyTextField(char* field, size_t size, const std::string& text);
// The same with at most maxBytes bytes kept.
void CopyTextField(char* field, size_t size, size_t maxBytes, const std::string& text);
