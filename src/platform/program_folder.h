// The program folder that holds the piece folder. Each running window holds a lock on its
// piece folder, so a second window takes the next free one (Temp, Temp2, Temp3, ...).
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace dravik {

class Platform;

// How many windows may run at once on one program folder.
inline constexpr int kMaxPieceFolders = 100;

class PieceFolderLock {
  public:
    // Under `programFolder`, which must exist; the first of kMaxPieceFolders folders whose lock is
    // free. Throws FileError when all are held, or at once when a lock cannot be made for another
    // reason than another window holding it (no access, a full disk, ...).
    explicit PieceFolderLock(const QString& programFolder);
    ~PieceFolderLock();
    PieceFolderLock(const PieceFolderLock&) = delete;
    PieceFolderLock& operator=(const PieceFolderLock&) = delete;

    const QString& ProgramFolder() const { return m_folder; }
    const QString& FolderName() const { return m_name; }
    // The program folder was made for this run alone: it goes when the lock does.
    void RemoveFolderAtEnd() { m_removeAtEnd = true; }

  private:
    QString m_folder, m_name;
    std::unique_ptr<QLockFile> m_lock;
    bool m_removeAtEnd = false;
};

// The program folder and this window's piece folder in it, made or checked; when that cannot
// be, a message box naming the folder and the reason, and nothing: the program then ends.
std::unique_ptr<PieceFolderLock> TakeProgramFolder(Platform& platform);

}  // namespace dravik
