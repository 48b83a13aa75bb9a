/*
 * Runs the main window, where the user marks how articles start and end, builds a dictionary from
 * the source, looks the result over and saves it. The caption of Command1 is the window's phase:
 * under kBuildCaption a click builds and ends in ApplyReview, which sets kSaveCaption; the next
 * click saves and closes the program. Keys and clicks in the view and the boxes arrive through
 * eventFilter. Txt shows one piece at a time, numbered by state_.CurPiece, so that text must be
 * stored before another piece takes its place. Exceptions caught on the way are reported and leave
 * the window open.
 */
#include "ui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cctype>
#include <cmath>

#include "app/editing.h"
#include "app/failure_text.h"
#include "app/file_store.h"
#include "app/status_text.h"
#include "builder/build_driver.h"
#include "convert/tag_removal.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "text/number.h"
#include "ui/application.h"
#include "ui/box_edit.h"
#include "ui/form3.h"
#include "ui/source_view.h"
#include "ui/window_chrome.h"

namespace dravik {
namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

Form1::Form1(Application& app, AppState& state, const PieceStore& store, Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      app_(app),
      state_(state),
      store_(store),
      platform_(platform) {
    // Closing deletes the window, so nothing may use it afterwards. Build has to run before Load,
    // which fills the widgets that Build creates.
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Load();
}

int Form1::Twips(int twips) const {
    return dravik::Twips(this, twips);
}

void Form1::Build() {
    setWindowTitle("Dravik");
    setWindowIcon(QIcon(":/dravik/dravik.png"));
    setFixedSize(Twips(7320), Twips(7455));
    Paint(this, kWindowColor);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pctTitle = new QWidget(this);
    Paint(pctTitle, kTealColor, Qt::white);
    pctTitle->setCursor(Qt::SizeAllCursor);
    auto* title = new QHBoxLayout(pctTitle);
    title->setContentsMargins(6, 2, 6, 2);
    Label4 = new QLabel("Кликните по окну для вставки файла", pctTitle);
    Paint(Label4, kTealColor, Qt::white);
    // Lets the caption shrink in the layout, so a long one cannot push the help and exit labels
    // out of the fixed-width window.
    Label4->setMinimumWidth(1);
    lblHelp = StripLabel("?", pctTitle);
    lblHelp->setToolTip("Справка");
    lblHelp->setCursor(Qt::WhatsThisCursor);
    lblEsc = StripLabel("X", pctTitle);
    lblEsc->setToolTip("\"Ты знаешь выход?\" :-)");
    lblEsc->setCursor(Qt::ArrowCursor);
    title->addWidget(Label4, 1);
    title->addWidget(lblHelp);
    title->addSpacing(8);
    title->addWidget(lblEsc);
    outer->addWidget(pctTitle);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 4);
    body->setSpacing(3);
    outer->addLayout(body, 1);

    Label2 = new QLabel("Название словаря:", this);
    Label2->setAlignment(Qt::AlignCenter);
    body->addWidget(Label2);
    for (int i = 0; i < 3; ++i) {
        // Only the name box has two lines, so Ctrl+Enter enters a line end there and does nothing
        // in the two marker boxes.
        txtW[i] = new BoxEdit(i == 0 ? 2 : 1, this);
        txtW[i]->setToolTip("Признак начала статьи");
        txtW[i]->setObjectName(QString("txtW%1").arg(i));
        // Mouse events of a scrolling editor go to its viewport, so the filter must sit there to
        // see the clicks that fill the boxes.
        txtW[i]->viewport()->installEventFilter(this);
        // BoxChanged reads Txt, Label4 and Command1, and the first two boxes are wired before Txt
        // and Command1 exist. No box may be given a text until Build has created them.
        connect(txtW[i], &BoxEdit::Changed, this, &Form1::BoxChanged);
    }
    body->addWidget(txtW[0]);
    Label1 = new QLabel("Выделите уникальные признаки начала и конца словарных статей", this);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setToolTip("Справка");
    Label1->setCursor(Qt::WhatsThisCursor);
    body->addWidget(Label1);
    auto* markers = new QHBoxLayout;
    Check1 = new QCheckBox(this);
    Check1->setToolTip("Статья с новой строки");
    connect(Check1, &QCheckBox::toggled, this, &Form1::CheckToggled);
    markers->addWidget(Check1);
    markers->addWidget(txtW[1], 1);
    markers->addWidget(txtW[2], 1);
    body->addLayout(markers);

    auto* viewRow = new QHBoxLayout;
    Txt = new SourceView(this);
    // Two filters are needed: keys arrive at the editor itself, mouse events at its viewport.
    Txt->installEventFilter(this);
    Txt->viewport()->installEventFilter(this);
    List1 = new QListWidget(this);
    List1->setFixedWidth(Twips(7095 - 6500) + 24);
    List1->hide();
    connect(List1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SwitchToPiece(List1->row(item)); });
    viewRow->addWidget(Txt, 1);
    viewRow->addWidget(List1);
    body->addLayout(viewRow, 1);

    Label3 = new QLabel("Выберите тип создаваемого словаря:", this);
    body->addWidget(Label3);
    Combo1 = new QComboBox(this);
    for (const char* caption : kOutputTypeCaptions) Combo1->addItem(Q(caption));
    body->addWidget(Combo1);
    auto* buttons = new QHBoxLayout;
    Command2 = new QPushButton("&Убить тэги", this);
    Command2->hide();
    connect(Command2, &QPushButton::clicked, this, &Form1::RemoveTagsClicked);
    Command1 = new QPushButton(kBuildCaption, this);
    // BoxEdit looks for the default button when Enter is pressed in a box, so Enter there clicks
    // this one once it is enabled.
    Command1->setDefault(true);
    Command1->setEnabled(false);
    Command1->setIconSize(QSize(24, 24));
    connect(Command1, &QPushButton::clicked, this, &Form1::ClickBuildButton);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    body->addLayout(buttons);

    // The status line is also the progress bar: its width is the window's times the fraction.
    statusStrip = new QWidget(this);
    statusStrip->setFixedHeight(QFontMetrics(font()).height() + 6);
    // The label is in no layout; a layout would undo the widths that ShowProgress gives it.
    lblStatus = new QLabel(statusStrip);
    Paint(lblStatus, kTealColor, Qt::white);
    lblStatus->setToolTip("Щелчок - изменить");
    lblStatus->setCursor(Qt::CrossCursor);
    lblStatus->setContentsMargins(4, 0, 0, 0);
    outer->addWidget(statusStrip);

    mnuPopUp = new QMenu("PopUp", this);
    // The key names after the tab are only shown in the menu and bind nothing; KeyDown does the
    // work for those keys while the view has the focus.
    mnuBeg = mnuPopUp->addAction("&Начало статьи\tF5", this, &Form1::TakeStartMarker);
    mnuEnd = mnuPopUp->addAction("&Конец статьи\tF6", this, &Form1::TakeEndMarker);
    mnuTitle = mnuPopUp->addAction("&Заголовок\tF7", this, &Form1::TakeName);
    mnuPopUp->addSeparator();
    mnuBible = mnuPopUp->addAction("&Библейская ссылка", this, &Form1::MakeBibleLink);
    mnuDel = mnuPopUp->addAction("&Удалить", this, &Form1::DeleteSelection);
    mnuRepl = mnuPopUp->addAction("&Заменить...\tF3", this, &Form1::OpenReplaceDialog);

    new WindowDrag(this, Label4);
    OnClick(lblStatus, [this] { ClickStatusLine(); });
    OnClick(lblHelp, [this] { OpenHelp(true); });
    OnClick(lblEsc, [this] {
        // Queued, so that the label's click handler has returned before CloseAll closes and
        // thereby deletes this window and its label.
        QMetaObject::invokeMethod(
            &app_, [a = &app_] { a->CloseAll(); }, Qt::QueuedConnection);
    });
    OnClick(
        Label1, [this] { OpenHelp(false); }, true);
}

void Form1::Load() {
    Combo1->setCurrentIndex(0);
    Command1->setIcon(windowIcon());
    lblStatus->setText(Q(StatusText(Settings::PopupButton())));
    lblStatus->setGeometry(0, 0, width(), statusStrip->height());
    state_.CurPiece = 1;
    // Centres the window on the part of the screen left free by panels and taskbars.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The line's width is a share of the window's, so it is worked out again from the last
    // fraction.
    ShowProgress(progress_);
}

// Rows go out in list order, and that order carries the piece numbers: row 0 is piece 1.
std::vector<std::string> Form1::PieceEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < List1->count(); ++i)
        entries.push_back(List1->item(i)->text().toStdString());
    return entries;
}

// The text goes in before the title because setting the title fires BoxChanged, which keeps the
// build button off while Txt is empty. A source without a title leaves the name box as it was.
void Form1::ApplyLoaded(const LoadedSource& loaded) {
    Txt->SetText(loaded.viewText);
    List1->clear();
    for (const std::string& e : loaded.entries) List1->addItem(Q(e));
    List1->setVisible(loaded.split);
    if (loaded.title) txtW[0]->SetText(*loaded.title);
    Label4->setText(Q(loaded.caption));
    Txt->SetSelStart(0);
}

std::string Form1::ViewText() {
    return Txt->Text();
}

void Form1::ReportFailure(const QString& what, const std::exception& e) {
    // Before a source is loaded there is no name to join to the folder, so the failure text gets
    // an empty path.
    const std::string source =
        state_.SrcName.empty() ? std::string() : (state_.SrcFolder / state_.SrcName).string();
    platform_.Message(this, QMessageBox::Critical, "Dravik",
                      what + "\n" + Q(FailureText(e, source)));
}

void Form1::OpenReplaceDialog() {
    // The dialog is made at first use and then opened again as the same object.
    if (!replaceDialog_) replaceDialog_ = new Form3(*this);
    replaceDialog_->Open();
}

// ---- markers and the popup menu

void Form1::TakeStartMarker() {
    // Without a selection the box keeps its marker, but the tick is still brought into line with
    // it. A marker such as "<b>" has no line end, so the tick goes; "\r\n<b>" leaves the tick as
    // it is. Setting it here would make CheckToggled put a second line end in front.
    if (Txt->SelLength() > 0) txtW[1]->SetText(Txt->SelectedText());
    if (txtW[1]->Text().find("\r\n") == std::string::npos) Check1->setChecked(false);
}

void Form1::TakeEndMarker() {
    if (Txt->SelLength() > 0) txtW[2]->SetText(Txt->SelectedText());
}

void Form1::TakeName() {
    // A selection of a single character is not taken as a name, so a stray one does not overwrite
    // the box.
    if (Txt->SelLength() >= 2) txtW[0]->SetText(Txt->SelectedText());
}

// Ticking turns "<b>" into "\r\n<b>". Unticking removes every CR LF pair in the marker, not just
// the leading one, so "\r\n<b>\r\n" becomes "<b>".
void Form1::CheckToggled(bool checked) {
    if (checked)
        txtW[1]->SetText("\r\n" + txtW[1]->Text());
    else
        txtW[1]->SetText(ReplaceAll(txtW[1]->Text(), "\r\n", ""));
}

void Form1::MakeBibleLink() {
    // A selection that BibleLink makes nothing of stays as it is.
    if (auto link = BibleLink(Txt->SelectedText())) Txt->ReplaceSelection(*link);
}

void Form1::DeleteSelection() {
    Txt->ReplaceSelection("");
}

// The status line is read back as data: the number in its text names the mouse button that opens
// the menu, 1 for left and 2 for right. A new wording must keep that number readable. Once the
// caption has changed to kSaveCaption the menu stays shut.
bool Form1::PopupAllowed(int button) const {
    return Command1->text() == kBuildCaption &&
           ReadNumber(lblStatus->text().toStdString()) == button && Txt->SelLength() > 0;
}

void Form1::ShowPopup(int button) {
    if (PopupAllowed(button)) mnuPopUp->popup(QCursor::pos());
}

// The button needs a text in the view, a caption and all three boxes filled. ApplyReview also sets
// box texts, so the same test then governs the save button.
void Form1::BoxChanged() {
    bool enable = !Txt->IsEmpty() && !Label4->text().isEmpty();
    for (int i = 0; enable && i < 3; ++i) enable = !txtW[i]->Text().empty();
    Command1->setEnabled(enable);
}

// ---- status line, help, pieces

void Form1::ClickStatusLine() {
    SwitchPopupButton(lblStatus, true);
}

void Form1::OpenHelp(bool reportFailure) {
    OpenHelpFile(platform_, this, reportFailure);
}

void Form1::SwitchToPiece(int row) {
    QListWidgetItem* item = List1->item(row);
    // Only entries marked with a star can be opened; a click on another row is ignored.
    if (!item || !item->text().startsWith('*')) return;
    try {
        // The order matters. The shown piece is stored first, as SetText would drop its edits, and
        // CurPiece changes last. If storing or loading throws, the old text stays in view under
        // its old number. Rows count from 0 and pieces from 1, so row 2 loads piece 3.
        store_.SavePiece(state_.CurPiece, ViewText());
        Txt->SetText(store_.LoadPiece(row + 1));
        state_.CurPiece = static_cast<int16_t>(row + 1);
    } catch (const std::exception& e) {
        ReportFailure("Кусок не переключён.", e);
    }
}

// ---- the build

void Form1::SetStatus(const std::string& text) {
    lblStatus->setText(Q(text));
    // Painted at once, since the build is called straight from a click handler and the event loop
    // may not get a turn until it ends.
    lblStatus->repaint();
}

void Form1::ShowProgress(double fraction) {
    // Kept for resizeEvent, even when the width below turns out unchanged.
    progress_ = fraction;
    const int w = static_cast<int>(std::lround(width() * fraction));
    // Most small steps end here: in a window 500 pixels wide, 0.25 and 0.2504 both round to 125.
    // The height is compared too, so a changed strip height still gets through.
    if (w == lblStatus->width() && lblStatus->height() == statusStrip->height()) return;
    lblStatus->setGeometry(0, 0, w, statusStrip->height());
    // A build moves the line by a pixel hundreds of times a piece; painting each step cost twice
    // the build itself. Painted at most every 40 ms, the line still grows smoothly to the eye;
    // a step in between is painted with the next, or when the window is idle again.
    if (!progressPainted_.isValid() || progressPainted_.elapsed() >= 40 || fraction >= 1) {
        statusStrip->repaint();
        progressPainted_.start();
    } else {
        statusStrip->update();
    }
}

std::string Form1::TimeOfDay() {
    return platform_.TimeOfDay().toStdString();
}

void Form1::Busy(bool busy) {
    // The lighter background marks the view as busy. Whoever passes true must see that false
    // follows, on failure as well.
    Txt->SetBackground(palette().color(busy ? QPalette::Light : QPalette::Base));
    Txt->repaint();
}

void Form1::ClickBuildButton() {
    // The caption is the only record of the phase, so it must be one of these two constants for a
    // click to do anything.
    if (Command1->text() == kBuildCaption)
        StartBuildClicked();
    else if (Command1->text() == kSaveCaption)
        SaveClicked();
}

void Form1::StartBuildClicked() {
    BuildRequest request;
    request.name = txtW[0]->Text();
    request.startMarker = txtW[1]->Text();
    request.endMarker = txtW[2]->Text();
    request.outputType = Combo1->currentIndex();
    request.typeCaption = Combo1->currentText().toStdString();
    request.srcName = state_.SrcName;
    request.srcFolder = state_.SrcFolder;
    request.pieceEntries = PieceEntries();
    request.curPiece = state_.CurPiece;
    std::string view;
    try {
        // Taken before the cursor changes or any build work starts, so a character outside the
        // code page ends the attempt with nothing altered.
        view = ViewText();
    } catch (const EncodingError& e) {
        ReportFailure("В тексте есть символ, которого нет в кодировке Windows-1251.", e);
        return;
    }
    // Override cursors stack, so each way out from here must restore exactly once, and does so
    // before a message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    BuildResult result;
    try {
        result = StartBuild(request, std::move(view), store_, *this);
    } catch (const std::exception& e) {
        // An exception can leave the view in its busy colour and the status line partly grown.
        // Both are reset, and the status text gets back the number PopupAllowed reads. The caption
        // has not changed, so the user can build again.
        Busy(false);
        QGuiApplication::restoreOverrideCursor();
        SetStatus(StatusText(Settings::PopupButton()));
        ShowProgress(1);
        ReportFailure("Словарь не создан.", e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    platform_.Message(this, QMessageBox::Information, Q(result.reportTitle), Q(ReportText(result)));
    // Remembered for SaveClicked, which passes it on so that saving knows whether the build
    // already kept the source.
    sourceKept_ = !result.sourceBackup.empty();
    if (sourceKept_)
        platform_.Message(this, QMessageBox::Information, "Dravik",
                          Q(SourceKeptMessage(result.sourceBackup)));
    ApplyReview(result);
}

void Form1::ApplyReview(const BuildResult& r) {
    // Disabling the boxes also stops eventFilter from filling them when they are clicked.
    for (BoxEdit* box : txtW) box->setEnabled(false);
    Label1->setText("");
    Label2->setEnabled(false);
    Check1->setEnabled(false);
    Command1->setIcon(QIcon(":/dravik/save.png"));
    // From here on a click on the button saves, and PopupAllowed refuses the popup menu.
    Command1->setText(kSaveCaption);
    Label4->setText(Q(r.label4Caption));
    ShowProgress(r.progress);
    SetStatus(r.statusText);

    if (!r.typeListEntries.empty()) {
        // An empty list means the present entries stay. The index is set only afterwards, because
        // it counts in the new list and clearing would lose it.
        Combo1->clear();
        for (const std::string& e : r.typeListEntries) Combo1->addItem(Q(e));
    }
    Combo1->setCurrentIndex(r.typeListIndex);
    Combo1->setVisible(r.typeListVisible);
    Label3->setText(Q(r.label3Caption));
    if (!r.pieceListVisible) List1->hide();
    if (r.startBoxText) txtW[1]->SetText(*r.startBoxText);
    if (r.endBoxText) txtW[2]->SetText(*r.endBoxText);
    if (r.tagRemovalVisible) Command2->show();

    outFile_ = r.outFile;
    Txt->SetText(r.viewText);
    // View and number must change together, or the next switch or save would store this text under
    // another piece's number.
    state_.CurPiece = r.curPiece;
    Txt->SetSelStart(static_cast<size_t>(r.selectionStart));
}

void Form1::SaveClicked() {
    SaveRequest s;
    try {
        // As in the build, an encoding failure here returns before anything is written.
        s.viewText = ViewText();
    } catch (const EncodingError& e) {
        ReportFailure("В тексте есть символ, которого нет в кодировке Windows-1251.", e);
        return;
    }
    s.outFile = outFile_;
    s.srcFolder = state_.SrcFolder;
    s.srcName = state_.SrcName;
    s.pieceCount = List1->count();
    s.typeListIndex = Combo1->currentIndex();
    s.curPiece = state_.CurPiece;
    s.sourceKept = sourceKept_;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SaveResult saved;
    try {
        saved = SaveAndExit(s, store_, *this);
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        // The window stays open with its text and caption unchanged, so the save can be tried
        // again.
        ReportFailure("Словарь не сохранён.", e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    if (!saved.sourceBackup.empty())
        platform_.Message(this, QMessageBox::Information, "Dravik",
                          Q(SourceKeptMessage(saved.sourceBackup)));
    // Comes last because it closes this window, too; no member may be touched after it.
    app_.CloseAll();
}

void Form1::RemoveTagsClicked() {
    try {
        // A local copy is handed over, so an exception leaves state_.CurPiece matching the text
        // still in view.
        int16_t cur = state_.CurPiece;
        std::string text = RemoveTags(ViewText(), PieceEntries(), cur, store_, *this);
        Txt->SetText(text);
        state_.CurPiece = cur;
    } catch (const std::exception& e) {
        ReportFailure("Тэги не удалены.", e);
        return;
    }
    // Reached only on success: the tags are removed once, while a failed attempt may be repeated.
    Command2->setEnabled(false);
}

// ---- keys of the source view

bool Form1::KeyDown(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_F1:
            OpenHelp(false);
            break;
        case Qt::Key_F3:
            OpenReplaceDialog();
            break;
        case Qt::Key_F5:
            TakeStartMarker();
            break;
        case Qt::Key_F6:
            TakeEndMarker();
            break;
        case Qt::Key_F7:
            TakeName();
            break;
        default:
            break;
    }
    // The keypad's Enter carries a modifier of its own, which is dropped so that both Enter keys
    // act alike. The sum below is 1 for Shift, 2 for Ctrl and 4 for Alt; Ctrl+Shift gives 3 and
    // matches none of the cases.
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    const int state = (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) +
                      (m & Qt::AltModifier ? 4 : 0);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter keeps its own work after the tag is put in; the Ctrl letters have none here.
    if (state == 1 && enter) {
        Txt->ReplaceSelection("<P>");
    } else if (state == 4 && enter) {
        Txt->ReplaceSelection("<br>");
    } else if (state == 2 && enter) {
        Txt->ReplaceSelection("\r\n" + Fram(Txt->SelectedText(), "p", "*"));
    } else if (state == 2 &&
               (e->key() == Qt::Key_I || e->key() == Qt::Key_B || e->key() == Qt::Key_U)) {
        // Qt's letter key codes are the capital ASCII letters, so Key_B, 0x42, becomes the tag
        // "b".
        const std::string tag(1, static_cast<char>(std::tolower(e->key())));
        Txt->ReplaceSelection(Fram(Txt->SelectedText(), tag, "*"));
        return true;
    } else if (state == 2 && e->key() == Qt::Key_Space) {
        Txt->ReplaceSelection("&nbsp;");
        return true;
    }
    return false;
}

// Handles keys that type a single character. True swallows the character; false lets the editor
// enter it as usual.
bool Form1::KeyPress(QKeyEvent* e) {
    const QString text = e->text();
    if (text.size() != 1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QChar c = text[0];
    if (c == '<') {
        const QString answer = platform_.InputBox(
            this, "Вставка тэга",
            "Введите тэг с атрибутами без скобок\r\nДля непарного тэга поставьте закрывающий >");
        // An empty or cancelled answer types a plain "<", so the character itself can still be
        // entered.
        if (answer.isEmpty()) return false;
        std::string tag;
        try {
            tag = Utf8ToCp1251(answer.toStdString());
        } catch (const EncodingError& err) {
            ReportFailure("Тэг не вставлен.", err);
            // The key is swallowed here, so a failed tag does not leave a lone "<" in the text.
            return true;
        }
        TagInsertion t = InsertTag(tag, Txt->SelectedText());
        Txt->ReplaceSelection(t.text);
        // Moves the caret back from the end of the insertion by the distance InsertTag names.
        if (t.caretBack) Txt->SetSelStart(Txt->SelStart() - t.caretBack);
        return true;
    }
    if (Txt->SelLength() == 0) return false;
    std::string r;
    const QChar low = c.toLower();
    // The letter goes on in the case it was typed, so "B" and "b" give different tags.
    if (low == 'i' || low == 'b' || low == 'u')
        r = Fram(Txt->SelectedText(), std::string(1, static_cast<char>(c.unicode())), "*");
    else if (c == '{')
        r = Fram(Txt->SelectedText(), "{", "}");
    else if (c == '(')
        r = Fram(Txt->SelectedText(), "(", ")");
    else if (c == '"')
        r = Fram(Txt->SelectedText(), "\x93", "\x94");
    else
        return false;  // the character replaces the selection as usual
    Txt->ReplaceSelection(r);
    // Relies on the caret standing at the end of what was inserted: a result of 5 bytes ending at
    // 15 is selected again from 10. With the selection back, another key can wrap the same text
    // once more.
    Txt->SetSelStart(Txt->SelStart() - r.size());
    Txt->SetSelLength(r.size());
    return true;
}

// ---- events

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Txt) {
        if (type == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(event);
            // The editor would take Shift+Return for itself before the key reaches us.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                event->ignore();
                return true;
            }
        }
        if (type == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // KeyDown goes first; KeyPress sees only what it did not use up.
            if (KeyDown(k)) return true;
            return KeyPress(k);
        }
        return false;
    }
    if (watched == Txt->viewport()) {
        if (type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The numbers match those in the status line; any other button counts as 0.
            const int button = m->button() == Qt::LeftButton    ? 1
                               : m->button() == Qt::RightButton ? 2
                                                                : 0;
            // After the editor has settled its selection.
            QMetaObject::invokeMethod(
                this, [this, button] { ShowPopup(button); }, Qt::QueuedConnection);
        } else if (type == QEvent::MouseButtonDblClick && Txt->IsEmpty()) {
            // Choosing a source can replace this main window, so the call waits until the filter
            // has returned.
            QMetaObject::invokeMethod(
                &app_, [a = &app_] { a->ChooseStart(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched == txtW[i]->viewport() && type == QEvent::MouseButtonRelease &&
            txtW[i]->isEnabled()) {
            // The box takes over what is selected in the view, not in itself. False is returned
            // afterwards, so the box still handles the click and places its caret.
            if (i == 0) TakeName();
            if (i == 1) TakeStartMarker();
            if (i == 2) TakeEndMarker();
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // The application is told while the window is still whole; accepting the event then lets it be
    // deleted.
    app_.MainWindowClosed(this);
    event->accept();
}

}  // namespace dravik
