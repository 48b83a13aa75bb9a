// The desktop answered by the test, and a main window on a source of the test's own.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <deque>

#include "platform/platform.h"
#include "platform/settings.h"
#include "test_support.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/source_view.h"
#include "window_controls.h"

namespace dravik::test {

class FakePlatform : public Platform {
  public:
    QString PickFile(const QString& title, const QString&) override {
        titles.push_back(title);
        return Next(files);
    }
    // The save dialog answers from `files` too.
    QString PickSaveFile(const QString& title, const QString&) override {
        titles.push_back(title);
        return Next(files);
    }
    QString PickFolder(const QString& title) override {
        titles.push_back(title);
        return Next(folders);
    }
    QString InputBox(QWidget*, const QString& title, const QString&) override {
        titles.push_back(title);
        return Next(answers);
    }
    void Message(QWidget*, QMessageBox::Icon icon, const QString& title,
                 const QString& text) override {
        messages.push_back({icon, title, text});
    }
    // Answers the questions from `yesNo`, No when it is empty; each question is recorded among
    // the messages with the icon Question.
    bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({QMessageBox::Question, title, text});
        if (yesNo.empty()) return false;
        bool v = yesNo.front();
        yesNo.pop_front();
        return v;
    }
    bool OpenDocument(const QString& path) override {
        opened.push_back(path);
        return canOpen;
    }
    QString TimeOfDay() override { return "12:34:56"; }
    QString HelpFile() override { return helpFile.isEmpty() ? Platform::HelpFile() : helpFile; }

    struct Shown {
        QMessageBox::Icon icon;
        QString title, text;
    };
    std::deque<QString> files, folders, answers;
    std::deque<bool> yesNo;
    std::vector<QString> titles, opened;
    std::vector<Shown> messages;
    bool canOpen = true;
    QString helpFile;  // empty: the one beside the program

  private:
    static QString Next(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString v = q.front();
        q.pop_front();
        return v;
    }
};

// Runs what the window has queued (deletions, queued commands).
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings::Write("Vorn", "Button", "1");
        Settings::Write("Common", "File", "*");
        // Every test's windows open at their first-start size and place.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Dravik");
    }
    // A new program run on `source` (Windows-1251 bytes) written as `name`.
    MainWindow* Open(const std::string& source, const std::string& name = "lexicon.htm",
                     size_t pieceSize = kPieceSize) {
        Spit(dir / name, source);
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp", pieceSize);
        app->Main({QString::fromStdString((dir / name).string())});
        Settle();
        Written();
        return app->CurrentMainWindow();
    }
    // Waits until the piece files hold what the window handed over (they are written on the
    // store's own threads).
    void Written() { app->Store().Flush(); }
    // Selects `length` characters from `start` in the source view.
    static void Select(MainWindow* f, size_t start, size_t length) {
        Ui(f).sourceView->SetSelStart(start);
        Ui(f).sourceView->SetSelLength(length);
    }
    static void Key(MainWindow* f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
        QTest::sendKeyEvent(QTest::Click, Ui(f).sourceView, key, text, mods);
    }
    static void Type(MainWindow* f, const QString& ch) {
        QTest::sendKeyEvent(QTest::Click, Ui(f).sourceView, Qt::Key_unknown, ch, Qt::NoModifier);
    }
    void TearDown() override {
        app.reset();
        Settle();
    }

    TempDir dir, win;
    FakePlatform platform;
    std::unique_ptr<Application> app;
};

}  // namespace dravik::test
