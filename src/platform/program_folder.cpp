/*
 * Claims a piece folder for this window and keeps it for the window's life. TakeProgramFolder
 * picks the program folder, takes the first free lock in it, and only then lets PieceStore make
 * the piece folder that belongs to that lock. The lock object must outlive the use of the pieces,
 * since its destruction frees the name and may delete the whole program folder.
 */
#include "platform/program_folder.h"

#include <cerrno>
#include <filesystem>

#include "platform/platform.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace dravik {

PieceFolderLock::PieceFolderLock(const QString& programFolder) : m_folder(programFolder) {
    for (int n = 1; n <= kMaxPieceFolders; ++n) {
        // The numbers run Temp, Temp2, Temp3: there is no Temp1. The lock file lies beside the
        // piece folder, as in "Temp2.lock".
        const QString name = n == 1 ? QString("Temp") : QString("Temp%1").arg(n);
        const QString path = programFolder + "/" + name + ".lock";
        auto lock = std::make_unique<QLockFile>(path);
        lock->setStaleLockTime(0);  // a lock is stale only when its program is gone
        // QLockFile reports only a broad error kind, so errno is cleared before the attempt and
        // copied right after it, before another call can change it.
        errno = 0;
        if (lock->tryLock(0)) {
            m_name = name;
            m_lock = std::move(lock);
            return;
        }
        const int err = errno;
        // Only a lock that another window holds sends the search on; any other failure would
        // be the same for every folder.
        if (lock->error() != QLockFile::LockFailedError) {
            // A permission error is told as a read-only file system when errno says so, else as
            // denied access. Other failures use errno, or EIO when it was left at 0.
            const int reason = lock->error() == QLockFile::PermissionError
                                   ? (err == EROFS ? EROFS : EACCES)
                                   : (err ? err : EIO);
            throw FileError(path.toStdString(), "создать файл", SystemMessage(reason));
        }
    }
    throw FileError(programFolder.toStdString(),
                    "В папке " + programFolder.toStdString() + " заняты все " +
                        std::to_string(kMaxPieceFolders) +
                        " папок для частей файла: столько окон программы уже открыто");
}

PieceFolderLock::~PieceFolderLock() {
    // The lock is released before the folder that contains its file is removed; removal errors are
    // dropped because a destructor must not throw.
    m_lock.reset();
    if (m_removeAtEnd) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder.toStdString(), ec);
    }
}

std::unique_ptr<PieceFolderLock> TakeProgramFolder(Platform& platform) {
    ProgramFolder folder;
    try {
        folder = DefaultProgramFolder();
        auto lock = std::make_unique<PieceFolderLock>(QString::fromStdString(folder.path));
        // Set before EnsureFolder, so that if that throws, unwinding destroys the lock and removes
        // the temporary folder.
        if (folder.temporary) lock->RemoveFolderAtEnd();
        PieceStore(folder.path, kPieceSize, lock->FolderName().toStdString()).EnsureFolder();
        return lock;
    } catch (const std::exception& e) {
        std::error_code ec;
        // Needed when the lock's constructor threw, as no object then exists to remove the folder;
        // if it is already gone, this does nothing.
        if (folder.temporary) std::filesystem::remove_all(folder.path, ec);
        platform.Message(nullptr, QMessageBox::Critical, "Dravik",
                         "Программе негде хранить части файла, и она закрывается.\n" +
                             QString::fromStdString(e.what()));
        return nullptr;
    }
}

}  // namespace dravik
