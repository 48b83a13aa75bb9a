#include "platform/program_folder.h"

#include <QDir>

namespace dravik {

PieceFolderLock::PieceFolderLock(const QString& programFolder) {
    QDir().mkpath(programFolder);
    for (int n = 1;; ++n) {
        QString name = n == 1 ? QString("Temp") : QString("Temp%1").arg(n);
        auto lock = std::make_unique<QLockFile>(programFolder + "/" + name + ".lock");
        lock->setStaleLockTime(0);  // a lock is stale only when its program is gone
        if (lock->tryLock(0)) {
            m_name = name;
            m_lock = std::move(lock);
            return;
        }
    }
}

}  // namespace dravik
