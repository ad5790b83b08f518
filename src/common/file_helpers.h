#pragma once
// File tests, creation, reading and writing. Paths are wide strings (UTF-8 on the file
// system) unless the signature says otherwise. Text files are UTF-8.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int kErrFileOpenForWrite = -3501;
inline constexpr int kErrFileWrite = -3502;
inline constexpr int kErrFileCreate = -3505;
inline constexpr int kErrDirCreate = -3506;
inline constexpr int kErrResourceOpen = -3510;
inline constexpr int kErrFileOpenForRead = -3511;
inline constexpr int kErrFileStatus = -3514;

// A file or a folder; symbolic links are followed.
bool IsFileExist(const std::wstring& path);
bool IsFileReadWritable(const std::wstring& path);
// 0 and the size, or -3514 (reported).
int GetFileSize(const std::wstring& path, std::int64_t& size);
// The distribution's name and the kernel release.
std::wstring GetOSVersionString();

// 0 when the path exists (a file counts) or was made with its missing parents; else -3506
// (reported).
int CreateDir(const std::wstring& path);
// Creates or truncates; 0 or -3505 (reported).
int CreateFile(const std::string& path);
// Serialised by one process-wide mutex. A non-empty text gets a "\n"; the file is truncated
// (overwrite) or appended to. 0, -3501 or -3502, never reported (the log writer uses it).
int WriteStringToFile(const std::wstring& path, const std::wstring& text, bool overwrite);
// Every line followed by "\n", in one write; an empty list leaves the file untouched.
// 0, or -3501 / -3502 (reported).
int WriteFile(const std::wstring& path, const std::vector<std::wstring>& lines, bool overwrite);

// Clears the list, then one entry a line, cut at its first CR or LF; invalid UTF-8 gives
// an empty entry. 0, or -3511 (reported).
int ReadFileToString(const std::wstring& path, std::vector<std::wstring>& lines);
// Appends one entry a line without the LF (a CR before it stays). 0, or -3511 (reported).
int ReadFileToString(const std::wstring& path, std::vector<std::string>& lines);
// The whole file; 0, or -3510 (reported).
int LoadBinaryResource(const std::string& path, std::string& data);
// The whole file; false only when it cannot be opened (a read error keeps what was read).
// Nothing is reported.
bool ReadWholeFile(const std::string& path, std::string& data);

// The MIME type of a page resource, by the first known extension the path contains; empty
// (and logged) for any other.
std::string GetMimeType(const std::wstring& path);

// A condition variable with its mutex, for WaitConditionSeconds.
struct WaitCondition {
    std::mutex mutex;
    std::condition_variable condition;
};
inline constexpr int kWaitTimedOut = 110;  // ETIMEDOUT
// Waits until signalled or for `seconds`; 0 when woken, kWaitTimedOut after the time-out.
int WaitConditionSeconds(int seconds, WaitCondition& wait);
