// A read-only window of the program's own that shows a Windows-1251 text file: the help file
// where the desktop has no program for text files.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace dravik {

class TextWindow : public QWidget {
    Q_OBJECT
  public:
    // Shows `path` in a new window that belongs to `owner` and closes with it; false when the
    // file cannot be read.
    static bool Show(QWidget* owner, const QString& path);
    QPlainTextEdit* Text() const { return m_text; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TextWindow(QWidget* owner, const QString& title, const QString& text);
    QPlainTextEdit* m_text;
};

}  // namespace dravik
