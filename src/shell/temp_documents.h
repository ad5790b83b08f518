#pragma once
// Copies of documents the user opened from elsewhere, kept in the folder "tempDocuments" of
// the application's home (the data root). The copies are listed oldest first in the user
// default "TempDocumentsFilePath"; before a copy, a folder holding more than five entries
// loses the oldest recorded copy. Main thread.

#include <string>
#include <vector>

class DisposalDesktopFile {
public:
    static DisposalDesktopFile& shareInstance();
    // Loads the list and creates the copy folder (logged when that fails, also when the
    // folder exists).
    DisposalDesktopFile();

    void copyDocumentsFileToTempDoucments(const std::string& sourcePath);
    // Remembers the source and gives the path its copy has or would have.
    std::string changDocumentsFilePathToTempDocumentsPath(const std::string& sourcePath);
    // The source path of the last document; the argument is not used.
    std::string backTempDocumentsPathToDocumentsFilePath(const std::string& path) const;
    // Every entry below the folder, relative to it, oldest modification first.
    static std::vector<std::string> allFilesAtPath(const std::string& folder);

    const std::string& RfilePath() const { return m_RfilePath; }
    const std::string& tempDocuments() const { return m_tempDocuments; }
    const std::vector<std::string>& fileArray() const { return m_fileArray; }
    // Kept for callers; the class itself never reads or sets it.
    const std::string& systemDocuments() const { return m_systemDocuments; }
    void setSystemDocuments(const std::string& folder) { m_systemDocuments = folder; }

private:
    std::string CopyPath(const std::string& sourcePath) const;

    std::string m_RfilePath;
    std::string m_tempDocuments;
    std::string m_systemDocuments;
    std::vector<std::string> m_fileArray;
};
