// A marker box: shows a Windows-1251 text and keeps it exactly, line ends included, until the
// user edits it.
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

  private:
    void OnEdited();
    std::string m_exact;
    bool m_setting = false;
};

}  // namespace dravik
