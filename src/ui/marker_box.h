// A marker box: the whole marker on one line, each line end and tab drawn as a mark of its own
// (CR LF ↵, a lone CR ←, a lone LF ↓, TAB →). A mark is no text of the marker: deleted, selected
// and copied it is the control characters it stands for, and a line end or tab pasted becomes
// its mark. Text() is the marker exactly, as Windows-1251.
#pragma once

#include "ui/box_edit.h"

namespace dravik {

class MarkerBox : public BoxEdit {
    Q_OBJECT
  public:
    explicit MarkerBox(QWidget* parent = nullptr);
    // The tooltip's first line; the marker, with its marks, follows it.
    void SetCaption(const QString& caption);
    // The marker as the box shows it: marks in place of line ends and tabs (UTF-8 text).
    static QString Marked(const std::string& cp1251);
    // And back; a character Windows-1251 lacks throws.
    static std::string Unmarked(const QString& marked);

  protected:
    QString Shown(const std::string& cp1251) const override;
    std::string Exact(const QString& shown) const override;
    QString LineEnd() const override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    void UpdateToolTip();
    QString m_caption;
};

}  // namespace dravik
