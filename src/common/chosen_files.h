#pragma once
// Files the user chose in a panel during this run. Where a page could otherwise name any
// file of the user, it may name only these (and whatever its own feature owns). Paths
// compare after resolving links, "." and "..". Any thread.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

// The path with links, "." and ".." resolved as far as it exists; lexically normalised when
// that fails.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

class ChosenFiles {
public:
    void Remember(const std::filesystem::path& path);
    bool Contains(const std::filesystem::path& path) const;
    void Forget();

private:
    mutable std::mutex m_mutex;
    std::set<std::filesystem::path> m_paths;
};
