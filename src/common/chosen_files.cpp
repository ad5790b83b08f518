#include "common/chosen_files.h"

std::filesystem::path ResolvedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

void ChosenFiles::Remember(const std::filesystem::path& path) {
    std::filesystem::path resolved = ResolvedPath(path);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paths.insert(std::move(resolved));
}

bool ChosenFiles::Contains(const std::filesystem::path& path) const {
    const std::filesystem::path resolved = ResolvedPath(path);
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_paths.count(resolved) != 0;
}

void ChosenFiles::Forget() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paths.clear();
}
