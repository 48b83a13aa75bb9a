#include "platform/platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <optional>

namespace dravik {

QString QtFilter(const QString& pairs) {
    const QStringList parts = pairs.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;");
}

QString Platform::PickFile(const QString& title, const QString& filter) {
    // The named file need not exist, as in the system dialog without options.
    QFileDialog dialog(nullptr, title, QString(), QtFilter(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().first();
    QDir::setCurrent(QFileInfo(path).absolutePath());
    return path;
}

QString Platform::PickSaveFile(const QString& title, const QString& filter) {
    QFileDialog dialog(nullptr, title, QString(), QtFilter(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString Platform::PickFolder(const QString& title) {
    QString dir = QFileDialog::getExistingDirectory(nullptr, title);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return {};
    return QDir::toNativeSeparators(dir);
}

QString Platform::InputBox(QWidget* owner, const QString& title, const QString& prompt) {
    bool ok = false;
    QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? answer : QString();
}

void Platform::Message(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.exec();
}

bool Platform::AskYesNo(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

constexpr int kOpenerWaitMs = 1500;

// Where the desktop is a freedesktop one, asks it for the program that opens `path`'s type: the
// opener there reports a type without a program only by its exit status, after the call has
// already returned true. The query runs as a fixed program with its arguments, through no shell.
bool DesktopHasProgramFor(const QString& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString query = QStandardPaths::findExecutable("xdg-mime");
    if (query.isEmpty()) return true;  // no way to ask: the opener is tried
    const QString type =
        QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    QProcess p;
    p.start(query, {"query", "default", type});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return true;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return true;
    return !p.readAllStandardOutput().trimmed().isEmpty();
#else
    (void)path;
    return true;
#endif
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The desktop's opener run for `path`, as a fixed program with the path as its one argument,
// through no shell; nothing where there is none. A program it finds no way to start at run time
// ("xdg-open: no method available") it reports only by its exit status, soon: an opener that has
// not ended after a moment has started a program and waits for it, and is left running.
std::optional<bool> RunOpener(const QString& path) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) return std::nullopt;
    auto* p = new QProcess;
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(opener, {path});
    if (!p->waitForStarted(kOpenerWaitMs)) {
        delete p;
        return false;
    }
    if (p->waitForFinished(kOpenerWaitMs)) {
        const bool opened = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
        return opened;
    }
    // Not parented: a program the opener waits for is never ended with this one.
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    return true;
}
#endif

}  // namespace

bool Platform::OpenDocument(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    if (!DesktopHasProgramFor(path)) return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (const std::optional<bool> opened = RunOpener(path)) return *opened;
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString Platform::HelpFile() {
    return QCoreApplication::applicationDirPath().trimmed() + "/nrd.txt";
}

QString Platform::TimeOfDay() {
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains('s')) format = locale.timeFormat(QLocale::LongFormat);
    // A long format may carry the time zone; keep hours, minutes and seconds.
    format.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    if (!format.contains('s')) format = "HH:mm:ss";
    return locale.toString(QTime::currentTime(), format.trimmed());
}

}  // namespace dravik
