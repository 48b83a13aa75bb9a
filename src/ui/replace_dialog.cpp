/*
 * Drives a modeless find-and-replace dialog over another window's text, which it reaches only
 * through ReplaceTarget. Open reads the selection, lets OfferedModes decide which modes fit it and
 * fills the mode list. ReplaceAllClicked turns both boxes into Windows-1251, passes them with the
 * mode to ReplaceAll and tells the target the outcome. The mode is held as the text of the list's
 * current entry, so ModeOfText must read back what ModeText writes. Index 0 for the find box and 1
 * for the replace box is shared by the boxes, their buttons, captions and the code menu.
 */
#include "ui/replace_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "platform/platform.h"
#include "replace/replace_modes.h"
#include "text/codepage.h"
#include "ui/elided_label.h"
#include "ui/window_chrome.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// The status line of the target window and the clipboard, as the replace engine sees them.
class SinkForEngine : public ReplaceSink {
  public:
    // Keeps only a reference to the target's status line, so the target has to outlive the sink;
    // ReplaceAllClicked makes one per run on its stack.
    explicit SinkForEngine(ReplaceTarget& target) : m_status(target.StatusOfWalk()) {}
    void SetStatus(const std::string& text) override { m_status.SetStatus(text); }
    void ShowProgress(double fraction) override { m_status.ShowProgress(fraction); }
    // A character the code page lacks is an error said clearly, not a "?".
    std::string ClipboardText() override {
        return Utf8ToCp1251(QGuiApplication::clipboard()->text().toStdString());
    }

  private:
    Progress& m_status;
};

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The codes of the boxes, as the code menus put them in; the find box reads all but the last.
struct Code {
    const char* code;
    const char* meaning;
};
constexpr Code kCodes[] = {
    {"^p", "абзац (CR LF)"}, {"^t", "табуляция"},    {"^l", "разрыв строки"},
    {"^^", "знак крышки"},   {"^c", "буфер обмена"}, {"^&", "искомый текст"},
};

// The find box cannot refer to its own text, so box 0 goes without "^&" and its caption reads "^p
// ^t ^l ^^ ^c". With `meanings` the codes come one to a line with their explanation, for the
// tooltip.
QString CodesOf(int box, bool meanings) {
    QStringList codes;
    for (const Code& c : kCodes) {
        if (box == 0 && QString(c.code) == "^&") continue;
        codes << (meanings ? QString("%1 — %2").arg(c.code, c.meaning) : QString(c.code));
    }
    return codes.join(meanings ? "\n" : " ");
}

}  // namespace

// The loop reaches the buttons and boxes through CodeButtons and Boxes, which read the members at
// each call, so all four widgets must exist before it starts.
ReplaceDialog::ReplaceDialog(QWidget& owner, ReplaceTarget& target)
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_owner(owner),
      m_target(target) {
    setWindowTitle("Замена");
    setWindowIcon(owner.windowIcon());
    setModal(false);
    setMinimumSize(Twips(&owner, 4245), Twips(&owner, 1905));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    const char* names[2] = {"Найти:", "Заменить:"};
    m_findCodesButton = new QPushButton(names[0], this);
    m_replaceCodesButton = new QPushButton(names[1], this);
    m_findBox = new QComboBox(this);
    m_replaceBox = new QComboBox(this);
    for (int k = 0; k < 2; ++k) {
        // Without this a code button holding the focus would take Enter for itself; now Enter goes
        // to the default button, which replaces.
        CodeButtons()[k]->setAutoDefault(false);
        Boxes()[k]->setEditable(true);
        // The combo box must not add entries on Enter by itself: the history grows only in
        // ReplaceAllClicked, after a run that asks for it.
        Boxes()[k]->setInsertPolicy(QComboBox::NoInsert);
        Boxes()[k]->setMinimumContentsLength(16);
        grid->addWidget(CodeButtons()[k], k, 0);
        grid->addWidget(Boxes()[k], k, 1, 1, 2);
        m_codeCaptions[k] = new QLabel(CodesOf(k, false), this);
        m_codeCaptions[k]->setObjectName(k == 0 ? "findCodes" : "replaceCodes");
        m_codeCaptions[k]->setToolTip(CodesOf(k, true));
        m_codeCaptions[k]->setTextFormat(Qt::PlainText);
        m_codeCaptions[k]->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(m_codeCaptions[k], k, 3);
        connect(CodeButtons()[k], &QPushButton::clicked, this, [this, k] {
            PrepareCodeMenu(k);
            m_codeMenu->popup(QCursor::pos());
        });
        connect(Boxes()[k], &QComboBox::editTextChanged, this, &ReplaceDialog::BoxChanged);
        // This signal also comes when the picked entry equals the text already there, so the
        // button is enabled again even if a run had disabled it.
        connect(Boxes()[k], &QComboBox::activated, this, &ReplaceDialog::BoxChanged);
    }
    m_caseCheck = new QCheckBox("Учитывать регистр", this);
    m_modeList = new QComboBox(this);
    QStringList modes;
    // Counts through every mode, not just those offered at the moment; this needs the enumerators
    // to run from 0 without gaps and AllPieces to stay last.
    for (int m = 0; m <= static_cast<int>(ReplaceMode::AllPieces); ++m)
        modes << Q(ModeText(static_cast<ReplaceMode>(m)));
    FitWidest(m_modeList, modes);
    // The list stays empty until Open. An index change before the constructor ends would run
    // ModeChosen while m_regionCaption does not exist yet.
    connect(m_modeList, &QComboBox::currentIndexChanged, this, &ReplaceDialog::ModeChosen);
    grid->addWidget(m_caseCheck, 2, 0, 1, 2);
    grid->addWidget(m_modeList, 2, 2);
    m_replaceButton = new QPushButton("Заменить всо!", this);
    m_replaceButton->setDefault(true);
    m_closeButton = new QPushButton("Выйти", this);
    m_closeButton->setAutoDefault(false);
    connect(m_replaceButton, &QPushButton::clicked, this, &ReplaceDialog::ReplaceAllClicked);
    // Closing only hides the dialog, so the typed texts, the histories and the last mode are still
    // there at the next Open.
    connect(m_closeButton, &QPushButton::clicked, this, &ReplaceDialog::hide);
    grid->addWidget(m_replaceButton, 3, 0, 1, 2);
    grid->addWidget(m_closeButton, 3, 2);
    m_regionCaption = new ElidedLabel("0", this);
    m_resultCaption = new ElidedLabel("OK", this);
    for (QLabel* caption : {m_regionCaption, m_resultCaption})
        caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_regionCaption->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_regionCaption, 4, 0, 1, 2);
    grid->addWidget(m_resultCaption, 4, 2);

    // One menu serves both boxes. Its actions read m_codeMenuBox when triggered, not when created;
    // the find text action is shown for the replace box alone and so names box 1 outright.
    m_codeMenu = new QMenu(this);
    m_paragraphCodeAction =
        m_codeMenu->addAction("&Абзац", this, [this] { AppendCode("^p", m_codeMenuBox); });
    m_tabCodeAction =
        m_codeMenu->addAction("&Табуляция", this, [this] { AppendCode("^t", m_codeMenuBox); });
    m_lineBreakCodeAction =
        m_codeMenu->addAction("&Разрыв строки", this, [this] { AppendCode("^l", m_codeMenuBox); });
    m_caretCodeAction =
        m_codeMenu->addAction("Знак &крышки", this, [this] { AppendCode("^^", m_codeMenuBox); });
    m_clipboardCodeAction =
        m_codeMenu->addAction("&Буфер обмена", this, [this] { AppendCode("^c", m_codeMenuBox); });
    m_findTextCodeAction =
        m_codeMenu->addAction("&Искомый текст", this, [this] { AppendCode("^&", 1); });
}

void ReplaceDialog::PrepareCodeMenu(int k) {
    // popup returns at once and the action runs later, so the box is remembered here, before the
    // menu opens.
    m_codeMenuBox = k;
    m_findTextCodeAction->setVisible(k == 1);
}

void ReplaceDialog::AppendCode(const char* code, int box) {
    // The code goes to the end of the text, not to the caret: "abc" becomes "abc^p". The change of
    // text runs BoxChanged, which enables the replace button.
    Boxes()[box]->setEditText(Boxes()[box]->currentText() + code);
}

void ReplaceDialog::BoxChanged() {
    // Only the find text is required; an empty replace box is accepted.
    m_replaceButton->setEnabled(!m_findBox->currentText().isEmpty());
}

// Read afresh at each call, because the user can move the selection while the modeless dialog is
// open.
SelectionPlace ReplaceDialog::Place() {
    const ReplaceView& v = m_target.TextView();
    return {v.SelStart(), v.SelLength(), v.TextLength()};
}

void ReplaceDialog::ModeChosen() {
    const ReplaceMode mode = ModeOfText(m_modeList->currentText().toStdString());
    // Only a user's choice is remembered; the entry Open preselects must not overwrite it.
    if (!m_opening && m_modeList->currentIndex() >= 0) m_lastMode = mode;
    m_regionCaption->setText(Q(RegionCaption(mode, Place(), m_target.Pieces().entries)));
}

void ReplaceDialog::Open() {
    const SelectionPlace place = Place();
    const ModeOffer offer = OfferedModes(place, m_target.Pieces().entries);
    // The first entry added to an empty list becomes current by itself. With signals on,
    // ModeChosen would store that entry as the user's last mode before it is looked up below.
    m_modeList->blockSignals(true);
    m_modeList->clear();
    for (ReplaceMode mode : offer.modes) m_modeList->addItem(Q(ModeText(mode)));
    m_modeList->blockSignals(false);
    // The last mode chosen comes back where it is offered; a long selection keeps it only for
    // one of its own two modes, so that a region shown is never replaced past unasked.
    size_t chosen = offer.chosen;
    if (m_lastMode && (offer.selectionIsFindText || *m_lastMode == ReplaceMode::InSelection ||
                       *m_lastMode == ReplaceMode::OutsideSelection)) {
        for (size_t i = 0; i < offer.modes.size(); ++i)
            if (offer.modes[i] == *m_lastMode) chosen = i;
    }
    m_opening = true;
    // After filling, entry 0 is already current, and setting 0 again would send no signal. Going
    // through -1 makes ModeChosen run whichever entry is chosen.
    m_modeList->setCurrentIndex(-1);
    m_modeList->setCurrentIndex(static_cast<int>(chosen));
    m_opening = false;
    if (offer.selectionIsFindText) {
        std::string selected;
        try {
            selected = m_target.TextView().SelText();
        } catch (const EncodingError&) {
        }
        m_findBox->setEditText(Q(Cp1251ToUtf8(selected)));
        m_replaceButton->setEnabled(true);
    } else if (m_findBox->currentText().isEmpty()) {
        m_replaceButton->setEnabled(false);
    }
    m_resultCaption->setText("OK");
    // Must follow the mode selection above, whose ModeChosen writes the same caption.
    m_regionCaption->setText(Q(SelectionCaption(place)));
    if (!m_centred) {
        adjustSize();
        // Centres on the owner at the first opening only, so a place the user moved it to is kept.
        // A 300 by 200 dialog over an owner centred at (500, 400) goes to (351, 301); adjustSize
        // comes first to give the real size.
        move(m_owner.geometry().center() - rect().center());
        m_centred = true;
    }
    show();
    activateWindow();
}

void ReplaceDialog::ReplaceAllClicked() {
    ReplaceOptions options;
    try {
        // Both boxes are converted before the engine starts, so a character outside the code page
        // ends the command with the text untouched.
        options.findBox = Utf8ToCp1251(m_findBox->currentText().toStdString());
        options.replaceBox = Utf8ToCp1251(m_replaceBox->currentText().toStdString());
    } catch (const EncodingError&) {
        m_resultCaption->setText("Символ не из Windows-1251");
        return;
    }
    options.mode = ModeOfText(m_modeList->currentText().toStdString());
    options.matchCase = m_caseCheck->isChecked();
    SinkForEngine sink(m_target);
    const PieceWalk walk = m_target.Pieces();
    ReplaceResult r;
    try {
        r = ReplaceAll(options, m_target.TextView(), sink, &walk);
    } catch (const EncodingError&) {
        m_resultCaption->setText("Символ не из Windows-1251");
        return;
    } catch (const std::exception& e) {
        // A walk over the pieces may have stopped in another piece, after changing some.
        m_target.TextReplaced(true);
        m_target.ReportFailure("Замена не выполнена.", e);
        return;
    }
    // The target is not told of a run that did not take place. The button stays disabled until a
    // box changes or Open takes a find text from the selection.
    if (!r.ran) {
        m_replaceButton->setEnabled(false);
        return;
    }
    // Called even for a count of 0, since the walk may have left another piece in view.
    m_target.TextReplaced(r.count > 0);
    m_resultCaption->setText(Q(r.resultText));
    if (r.extendHistories) {
        for (QComboBox* box : Boxes()) {
            // Taken before addItem, which can make a first entry current and set the edit text
            // itself.
            const QString typed = box->currentText();
            std::vector<std::string> items;
            for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
            if (JoinsHistory(items, typed.toStdString())) {
                box->addItem(typed);
                box->setEditText(typed);
            }
        }
    }
}

}  // namespace dravik
