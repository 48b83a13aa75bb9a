/*
 * Draws a one-line label that shortens itself to the width at hand, and sizes a list box for its
 * texts. ShownText decides what fits; painting and the tooltip both follow from it, so they cannot
 * disagree.
 */
#include "ui/elided_label.h"

#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace dravik {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString ElidedLabel::ShownText() const {
    // An unset indent is -1 in Qt, so it counts as 0 here and cannot widen the room.
    const int room = std::max(contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0), 0);
    const QFontMetrics fm = fontMetrics();
    if (fm.horizontalAdvance(text()) <= room) return text();
    // The elided text can come out a pixel or two wider than asked, by rounding.
    for (int w = room; w > 0; --w) {
        const QString shown = fm.elidedText(text(), Qt::ElideRight, w);
        if (fm.horizontalAdvance(shown) <= room) return shown;
    }
    // Not even the ellipsis fits: nothing is drawn, yet IsElided stays true and the tooltip still
    // gives the text.
    return {};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    // Only the ellipsis is asked for, so a layout may squeeze the label below its full text.
    return {fontMetrics().horizontalAdvance(QString(QChar(0x2026))) + m.left() + m.right() +
                2 * margin() + frameWidth() * 2,
            full.height()};
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && IsElided()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString own = toolTip();
        QToolTip::showText(help->globalPos(), own.isEmpty() ? text() : text() + "\n" + own, this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's own painting is passed over here, or it would draw the full text as well.
    QFrame::paintEvent(event);  // the frame, if any
    QPainter p(this);
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QStyleOption opt;
    opt.initFrom(this);
    // The elided text fills its room: it starts at the left whatever the alignment.
    const int align = Qt::AlignLeft | static_cast<int>(alignment() & Qt::AlignVertical_Mask);
    style()->drawItemText(&p, r, align, opt.palette, isEnabled(), ShownText(), foregroundRole());
}

void FitWidest(QComboBox* box, const QStringList& texts) {
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(t));
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    // The style adds its frame and arrow to the text: a widest text of 120 pixels asks for
    // contents of 124.
    const QSize need = box->style()->sizeFromContents(
        QStyle::CT_ComboBox, &opt, QSize(widest + 4, box->fontMetrics().height()), box);
    box->setMinimumWidth(need.width());
}

}  // namespace dravik
