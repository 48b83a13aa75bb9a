// A text box of the windows: shows a Windows-1251 text and keeps it exactly, line ends included,
// until the user edits it. Enter presses the window's default button; Ctrl+Enter enters a line
// end where the box has room for more than one line.
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace dravik {

class BoxEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    BoxEdit(int lines, QWidget* parent = nullptr);
    void SetText(const std::string& cp1251);
    const std::string& Text() const { return m_exact; }

  signals:
    void Changed();

  protected:
    // The text as the box shows it, and back: a character Windows-1251 lacks throws.
    virtual QString Shown(const std::string& cp1251) const;
    virtual std::string Exact(const QString& shown) const;
    // What Ctrl+Enter enters; empty where it enters nothing.
    virtual QString LineEnd() const;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void OnEdited();
    // Shows `m_exact` again, the caret near `position`.
    void Reshow(int position);
    void PressDefaultButton();
    std::string m_exact;
    int m_lines;
    bool m_setting = false;
};

}  // namespace dravik
