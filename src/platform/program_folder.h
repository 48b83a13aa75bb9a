// The program folder that holds the piece folder. Each running window holds a lock on its
// piece folder, so a second window takes the next free one (Temp, Temp2, Temp3, ...).
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace dravik {

class PieceFolderLock {
  public:
    // Under `programFolder`; the first folder whose lock is free.
    explicit PieceFolderLock(const QString& programFolder);
    const QString& FolderName() const { return m_name; }

  private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
};

}  // namespace dravik
