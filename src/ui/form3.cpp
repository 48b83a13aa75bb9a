/*
 * Runs find and replace on the main window's text from a modeless dialog that is hidden on
 * closing, so its boxes and their histories last between openings. Open offers the modes that suit
 * the current selection and shows the dialog. ReplaceAllClicked converts the boxes to Windows-1251
 * and hands ReplaceAll two small adapters, through which it reaches the source view and the status
 * line. The chosen mode is stored only as the combo box's text, which ModeOfText turns back into a
 * value.
 */
#include "ui/form3.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "app/file_store.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "text/codepage.h"
#include "ui/form1.h"
#include "ui/source_view.h"

namespace dravik {
namespace {

// The source view as the replace engine sees it.
class ViewOfForm : public ReplaceView {
  public:
    // Keeps a reference and caches nothing, so each call sees the text and selection as the last
    // one left them.
    explicit ViewOfForm(SourceView& v) : v_(v) {}
    std::string Text() const override { return v_.Text(); }
    void SetText(std::string text) override { v_.SetText(text); }
    size_t TextLength() const override { return v_.Length(); }
    size_t SelStart() const override { return v_.SelStart(); }
    void SetSelStart(size_t s) override { v_.SetSelStart(s); }
    size_t SelLength() const override { return v_.SelLength(); }
    void SetSelLength(size_t l) override { v_.SetSelLength(l); }
    std::string SelText() const override { return v_.SelectedText(); }
    void ReplaceSel(std::string_view t) override { v_.ReplaceSelection(std::string(t)); }

  private:
    SourceView& v_;
};

class SinkOfForm : public ReplaceSink {
  public:
    explicit SinkOfForm(Form1& f) : f_(f) {}
    void SetStatus(const std::string& text) override { f_.SetStatus(text); }
    void ShowProgress(double fraction) override { f_.ShowProgress(fraction); }
    // A character the code page lacks is an error said clearly, not a "?".
    std::string ClipboardText() override {
        return Utf8ToCp1251(QGuiApplication::clipboard()->text().toStdString());
    }

  private:
    Form1& f_;
};

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

Form3::Form3(Form1& owner)
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      owner_(owner) {
    setWindowTitle("Замена");
    setWindowIcon(owner.windowIcon());
    setModal(false);
    setMinimumSize(owner.Twips(4245), owner.Twips(1905));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(4);
    const char* names[2] = {"Найти:", "Заменить:"};
    for (int k = 0; k < 2; ++k) {
        Labl[k] = new QPushButton(names[k], this);
        // In a dialog, a focused auto-default button takes the Enter key. Turning that off leaves
        // Enter to the replace button.
        Labl[k]->setAutoDefault(false);
        Comb[k] = new QComboBox(this);
        Comb[k]->setEditable(true);
        // Enter must not add to the history, because ReplaceAllClicked decides which texts join
        // it.
        Comb[k]->setInsertPolicy(QComboBox::NoInsert);
        Comb[k]->setMinimumContentsLength(16);
        grid->addWidget(Labl[k], k, 0);
        grid->addWidget(Comb[k], k, 1, 1, 2);
        connect(Labl[k], &QPushButton::clicked, this, [this, k] {
            // The target is set before the menu opens, because popup returns at once and the
            // chosen action reads PopupTarget later.
            PrepareCodeMenu(k);
            mnuPopUp->popup(QCursor::pos());
        });
        connect(Comb[k], &QComboBox::editTextChanged, this, &Form3::BoxChanged);
        connect(Comb[k], &QComboBox::activated, this, &Form3::BoxChanged);
    }
    chkCase = new QCheckBox("Учитывать регистр", this);
    cboMode = new QComboBox(this);
    connect(cboMode, &QComboBox::currentIndexChanged, this, &Form3::ModeChosen);
    grid->addWidget(chkCase, 2, 0, 1, 2);
    grid->addWidget(cboMode, 2, 2);
    Command1 = new QPushButton("Заменить всо!", this);
    Command1->setDefault(true);
    Command2 = new QPushButton("Выйти", this);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &Form3::ReplaceAllClicked);
    connect(Command2, &QPushButton::clicked, this, &Form3::hide);
    grid->addWidget(Command1, 3, 0, 1, 2);
    grid->addWidget(Command2, 3, 2);
    const char* initial[2] = {"0", "OK"};
    for (int k = 0; k < 2; ++k) {
        lblStatus[k] = new QLabel(initial[k], this);
        lblStatus[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    lblStatus[0]->setAlignment(Qt::AlignCenter);
    grid->addWidget(lblStatus[0], 4, 0, 1, 2);
    grid->addWidget(lblStatus[1], 4, 2);

    mnuPopUp = new QMenu(this);
    mnuPar = mnuPopUp->addAction("&Абзац", this, [this] { AppendCode("^p", PopupTarget); });
    mnuTab = mnuPopUp->addAction("&Табуляция", this, [this] { AppendCode("^t", PopupTarget); });
    mnuLin = mnuPopUp->addAction("&Разрыв строки", this, [this] { AppendCode("^l", PopupTarget); });
    mnuDakh = mnuPopUp->addAction("Знак &крышки", this, [this] { AppendCode("^^", PopupTarget); });
    mnuClip = mnuPopUp->addAction("&Буфер обмена", this, [this] { AppendCode("^c", PopupTarget); });
    // This code always goes to the replace box, the only one for which PrepareCodeMenu shows the
    // entry.
    mnuIsk = mnuPopUp->addAction("&Искомый текст", this, [this] { AppendCode("^&", 1); });
}

void Form3::PrepareCodeMenu(int k) {
    PopupTarget = k;
    mnuIsk->setVisible(k == 1);
}

void Form3::AppendCode(const char* code, int box) {
    // The code is added at the end, wherever the box's cursor stands: "abc" becomes "abc^p".
    Comb[box]->setEditText(Comb[box]->currentText() + code);
}

void Form3::BoxChanged() {
    // Only the find box is tested; the replacement may be empty.
    Command1->setEnabled(!Comb[0]->currentText().isEmpty());
}

void Form3::ModeChosen() {
    SourceView& v = *owner_.Txt;
    // The label shows offsets as they are at the moment of choosing. With a selection at 100 of
    // length 50 in a text of 1000, below gives "100:1000", above "1:150", inside "100:150" and
    // outside "1:100+150:1000".
    const size_t s = v.SelStart(), l = v.SelLength(), n = v.Length();
    const auto num = [](size_t x) { return QString::number(static_cast<qulonglong>(x)); };
    QString text;
    switch (ModeOfText(cboMode->currentText().toStdString())) {
        case ReplaceMode::Everywhere:
            text = "Весь текст";
            break;
        case ReplaceMode::Below:
            text = num(s) + ":" + num(n);
            break;
        case ReplaceMode::Above:
            text = "1:" + num(s + l);
            break;
        case ReplaceMode::InSelection:
            text = num(s) + ":" + num(s + l);
            break;
        case ReplaceMode::OutsideSelection:
            text = "1:" + num(s) + "+" + num(s + l) + ":" + num(n);
            break;
        case ReplaceMode::AllPieces:
            text = "Из " + QString::number(owner_.List1->count()) + " частей";
            break;
    }
    lblStatus[0]->setText(text);
}

void Form3::Open() {
    SourceView& v = *owner_.Txt;
    const size_t s = v.SelStart(), l = v.SelLength(), n = v.Length();
    // Adding the first item to an empty combo box makes it current, which would run ModeChosen
    // while the list is still being filled.
    cboMode->blockSignals(true);
    cboMode->clear();
    cboMode->addItem(Q(ModeText(ReplaceMode::Everywhere)));
    // The modes below and above are offered only when more than 256 characters lie on that side.
    // In a text of 1000 with 100 to 150 selected, 850 follow and 100 precede, so only below
    // appears. The subtraction is unsigned and relies on the selection ending within the text.
    if (n - (s + l) > 256) cboMode->addItem(Q(ModeText(ReplaceMode::Below)));
    if (s > 256) cboMode->addItem(Q(ModeText(ReplaceMode::Above)));
    cboMode->blockSignals(false);
    // Index 0 is already current after filling, so setting it alone would emit no signal. Going
    // through -1 makes ModeChosen run.
    cboMode->setCurrentIndex(-1);
    cboMode->setCurrentIndex(0);
    // A selection of up to 512 characters is taken as the text to find, a longer one as the region
    // to search in. If reading it throws an encoding error, the find box is left empty.
    if (l <= 512) {
        std::string selected;
        try {
            selected = v.SelectedText();
        } catch (const EncodingError&) {
        }
        Comb[0]->setEditText(Q(Cp1251ToUtf8(selected)));
        Command1->setEnabled(true);
    } else {
        cboMode->addItem(Q(ModeText(ReplaceMode::InSelection)));
        cboMode->addItem(Q(ModeText(ReplaceMode::OutsideSelection)));
        // Of the two modes just added this picks the first, the search inside the selection: with
        // five entries, index 3. The mode for all pieces must be added after this, or the count
        // would point to the wrong one.
        cboMode->setCurrentIndex(cboMode->count() - 2);
        if (Comb[0]->currentText().isEmpty()) Command1->setEnabled(false);
    }
    if (owner_.List1->count() > 1) cboMode->addItem(Q(ModeText(ReplaceMode::AllPieces)));
    lblStatus[1]->setText("OK");
    // Replaces what ModeChosen has just written with the selection itself: "100:150" for 50
    // characters from 100, and just "100" when at most one is selected.
    QString range = QString::number(static_cast<qulonglong>(s));
    if (l > 1) range += ":" + QString::number(static_cast<qulonglong>(s + l));
    lblStatus[0]->setText(range);
    // The dialog is centred at its first opening only; later it appears where the user left it.
    if (!centred_) {
        adjustSize();
        move(owner_.geometry().center() - rect().center());
        centred_ = true;
    }
    show();
    activateWindow();
}

void Form3::ReplaceAllClicked() {
    ReplaceOptions options;
    try {
        // The view holds Windows-1251, so both texts must be in it too. A character it lacks stops
        // the run here, before anything has changed.
        options.findBox = Utf8ToCp1251(Comb[0]->currentText().toStdString());
        options.replaceBox = Utf8ToCp1251(Comb[1]->currentText().toStdString());
    } catch (const EncodingError&) {
        lblStatus[1]->setText("Символ не из Windows-1251");
        return;
    }
    options.mode = ModeOfText(cboMode->currentText().toStdString());
    options.matchCase = chkCase->isChecked();
    // The adapters and the walk live on the stack for this one run, so they must not be used after
    // ReplaceAll returns.
    ViewOfForm view(*owner_.Txt);
    SinkOfForm sink(owner_);
    PieceWalk walk{owner_.Store(), owner_.State(), owner_.List1->count(), Settings::PopupButton()};
    ReplaceResult r;
    try {
        r = ReplaceAll(options, view, sink, &walk);
    } catch (const EncodingError&) {
        lblStatus[1]->setText("Символ не из Windows-1251");
        return;
    } catch (const std::exception& e) {
        owner_.ReportFailure("Замена не выполнена.", e);
        return;
    }
    if (!r.ran) {
        // The button stays off until something enables it again, such as an edit that runs
        // BoxChanged.
        Command1->setEnabled(false);
        return;
    }
    lblStatus[1]->setText(Q(r.resultText));
    if (r.extendHistories) {
        // Each box has its own history. The typed text is saved first and set again afterwards,
        // because adding an item to an empty box changes the current one.
        for (QComboBox* box : Comb) {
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
