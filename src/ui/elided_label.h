// Texts that never show cut: a one-line caption too long for its room ends in "…" and tells
// the whole text in its tooltip; a list box is as wide as the widest text it will hold.
#pragma once

#include <QLabel>
#include <QStringList>

class QComboBox;

namespace dravik {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    // The text as it is drawn in the present width.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Makes `box` wide enough for the widest of `texts`, whichever it holds at the time.
void FitWidest(QComboBox* box, const QStringList& texts);

}  // namespace dravik
