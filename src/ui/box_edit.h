// A text box of the windows: shows a Windows-1251 text and keeps it exactly, line ends included,
// until the user edits it. Enter presses the window's default button; Ctrl+Enter enters a line
// end where the box has room for more than one line. Ctrl+Z brings the box's earlier texts back,
// one step a press: each text the program put in, and the text before each run of typing.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace dravik {

class BoxEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    BoxEdit(int lines, QWidget* parent = nullptr);
    void SetText(const std::string& cp1251);
    const std::string& Text() const { return m_exact; }
    // The text before the last change back; false when there is none to go back to.
    bool Undo();
    // The most earlier texts a box keeps.
    static constexpr size_t kUndoSteps = 50;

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
    void Remember(const std::string& previous);
    std::string m_exact;
    int m_lines;
    bool m_setting = false;
    std::vector<std::string> m_earlier;  // the oldest first
    bool m_typing = false;               // the last change was typed: the next one joins it
};

}  // namespace dravik
