// What the windows need from the desktop: dialogs, message boxes, the help file, the clock.
// The windows reach them through this interface so tests can answer in the user's place.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace dravik {

class Platform {
  public:
    virtual ~Platform() = default;
    // The open-file dialog; "" when cancelled. `filter` is pairs of description and patterns
    // separated by "|", as "Все файлы|*.*". On success the working directory becomes the
    // chosen file's folder.
    virtual QString PickFile(const QString& title, const QString& filter);
    // The save-file dialog (`filter` as PickFile's), which asks before a file is replaced; ""
    // when cancelled.
    virtual QString PickSaveFile(const QString& title, const QString& filter);
    // The folder dialog; "" when cancelled or when the choice has no file-system path.
    virtual QString PickFolder(const QString& title);
    // The input box; "" when cancelled.
    virtual QString InputBox(QWidget* owner, const QString& title, const QString& prompt);
    virtual void Message(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                         const QString& text);
    // A question with the buttons Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& title, const QString& text);
    // Opens a document with the program the desktop has for it; false when it cannot, also
    // where the desktop names no program for the document's type.
    virtual bool OpenDocument(const QString& path);
    // The help file nrd.txt beside the program.
    virtual QString HelpFile();
    // The time of day in the system's format, with seconds.
    virtual QString TimeOfDay();
};

// The filter of the open-file dialog in Qt's form: "Все файлы (*.*)" entries joined by ";;".
QString QtFilter(const QString& pairs);

}  // namespace dravik
