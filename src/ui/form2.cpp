/*
 * Lets the user put the files of a folder in order by dragging, previews the selected one and
 * collects a title and two marker texts for the merge. The constructor builds the controls, then
 * fills them from the shared state. The list and the boxes themselves hold the data, with no
 * second copy, so the handlers read and write the widgets directly. OkClicked gathers it all into
 * one request, and MergeFiles reports back through SetStatus and ShowProgress. Finishing,
 * cancelling and starting over are handed to the application object.
 */
#include "ui/form2.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "app/failure_text.h"
#include "app/file_store.h"
#include "app/status_text.h"
#include "convert/rtf_reader.h"
#include "merge/list_order.h"
#include "merge/merge_folder.h"
#include "merge/name_text.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "text/number.h"
#include "ui/application.h"
#include "ui/box_edit.h"
#include "ui/source_view.h"
#include "ui/window_chrome.h"

namespace dravik {

// The merge list: a left press starts dragging the selected entry.
class MergeList : public QListWidget {
  public:
    // The form is the parent as well as the receiver of the calls, so Qt deletes the list together
    // with it.
    explicit MergeList(Form2& form) : QListWidget(&form), form_(form) {
        setAcceptDrops(true);
        setDragEnabled(false);  // the window's own drag, not the list's
        // Pixel scrolling makes the scroll bar's value a pixel count, which DropOnList adds to the
        // mouse position. With scrolling by item the value would count rows and the sum would be
        // meaningless.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    // Marks a drag as coming from this list; the drop handlers test for it before they touch an
    // entry. The row number stored under it is not read back: they work on the list's current row.
    static constexpr const char* kMime = "application/x-dravik-merge-entry";

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class goes first, so the pressed row is already current when a drag starts from
        // it.
        QListWidget::mousePressEvent(e);
        if (e->button() == Qt::LeftButton) pressAt_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A press becomes a drag only after the pointer has moved far enough, counted as
        // horizontal plus vertical distance. With a start distance of 10, a move of 6 across and 3
        // down gives 9 and is still a click. The base class is not called, so the move does not
        // change the selection.
        if (!(e->buttons() & Qt::LeftButton) || currentRow() < 0 ||
            (e->position().toPoint() - pressAt_).manhattanLength() <
                QApplication::startDragDistance())
            return;
        // The drag takes ownership of the mime data, and Qt disposes of the drag itself. exec
        // returns only when the drag ends, so the drop handlers may rebuild the list while this
        // call is still running; nothing here uses the list after it.
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kMime, QByteArray::number(currentRow()));
        drag->setMimeData(mime);
        drag->setPixmap(QIcon(":/dravik/dravik.png").pixmap(24, 24));
        drag->exec(Qt::MoveAction);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton) form_.ShowSelectedFile();
        if (e->button() == Qt::RightButton) form_.ShowMergeHint();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { form_.AddFile(); }
    void keyPressEvent(QKeyEvent* e) override {
        // The base class moves the current row first, so the test below sees the row the key led
        // to.
        QListWidget::keyPressEvent(e);
        if (currentRow() > 0) form_.ShowSelectedFile();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { Accept(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { Accept(e); }
    void dropEvent(QDropEvent* e) override {
        e->acceptProposedAction();
        if (e->mimeData()->hasFormat(kMime)) {
            form_.DropOnList(static_cast<int>(e->position().y()));
        } else {
            form_.ShowSelectedFile();
        }
    }

  private:
    // QDragEnterEvent derives from QDragMoveEvent, so one function serves both handlers.
    static void Accept(QDragMoveEvent* e) {
        if (e->mimeData()->hasFormat(kMime)) e->acceptProposedAction();
    }
    Form2& form_;
    QPoint pressAt_;
};

namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

const char* const kHint =
    "C помощью \"мыши\" расположите файлы из левого списка в нужном порядке. Для удаления "
    "файла перенесите его в область текста (сюда, то бишь). Чтобы добавить файл из другой "
    "папки, дважды щёлкните по списку.";

QLabel* SmallLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f("Arial");
    // The hint lets Qt choose another sans-serif face where Arial is not installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(8.25);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A document's text in Windows-1251; a character the code page lacks becomes &#N;.
std::string ToCp1251Text(const QString& text) {
    std::string out;
    // UCS-4 gives one whole code point per step, so a character outside the basic plane becomes
    // one reference: U+1F600 turns into &#128512; and not into two surrogate halves.
    for (char32_t c : text.toUcs4()) {
        // Qt's selectedText marks the end of a paragraph with U+2029 and a line break with U+2028;
        // both become CR LF here.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += "\r\n";
            continue;
        }
        int b = UnicodeToCp1251(c);
        if (b < 0)
            out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
        else
            out.push_back(static_cast<char>(b));
    }
    return out;
}

// An emptied document still has one block, which takes the first paragraph. A block is therefore
// inserted only before the later ones: three paragraphs need two insertions, and a third would
// leave a blank line at the top.
void FillRich(QTextEdit* edit, const RtfDocument& doc) {
    edit->clear();
    QTextCursor cursor(edit->document());
    bool first = true;
    for (const RtfParagraph& p : doc.paragraphs) {
        if (!first) cursor.insertBlock();
        first = false;
        for (const RtfRun& run : p.runs) {
            QTextCharFormat f;
            f.setFontWeight(run.style.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(run.style.italic);
            f.setFontUnderline(run.style.underline);
            std::u32string text = run.text;
            // A line separator breaks the line without ending the paragraph. ToCp1251Text turns it
            // into CR LF when the text is taken from the preview.
            for (char32_t& c : text)
                if (c == kRtfLineBreak) c = QChar::LineSeparator;
            cursor.insertText(QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())),
                              f);
        }
    }
    // The text went in through a separate cursor, so the widget's own cursor is put at the start
    // to show the top of the document.
    edit->moveCursor(QTextCursor::Start);
}

}  // namespace

Form2::Form2(Application& app, AppState& state, Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      app_(app),
      state_(state),
      platform_(platform) {
    // An accepted close deletes the window, so it must be created on the heap, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Load writes into the controls that Build creates, so the order is fixed.
    Build();
    Load();
}

int Form2::Twips(int twips) const {
    // The member hides the free function of the same name; the qualifier is needed to reach the
    // latter.
    return dravik::Twips(this, twips);
}

void Form2::Build() {
    setWindowTitle("Слияние файлов");
    setWindowIcon(QIcon(":/dravik/dravik.png"));
    setFixedSize(Twips(6975), Twips(6735));
    Paint(this, kWindowColor);
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pctTitle = new QWidget(this);
    Paint(pctTitle, kTealColor, Qt::white);
    pctTitle->setCursor(Qt::SizeAllCursor);
    auto* title = new QHBoxLayout(pctTitle);
    title->setContentsMargins(6, 2, 6, 2);
    Label4 = new QLabel("Слияние файлов", pctTitle);
    Paint(Label4, kTealColor, Qt::white);
    Label4->setAlignment(Qt::AlignCenter);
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

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(6, 4, 6, 4);
    outer->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    Text3 = new QLineEdit(this);
    Text3->setToolTip("Имя файла словаря");
    List1 = new MergeList(*this);
    left->addWidget(Text3);
    left->addWidget(List1, 1);
    columns->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    // The index has a fixed meaning: 0 is the title, 1 the text to start from, 2 the text to stop
    // at. DropOnBox, OkClicked and the three Take methods rely on it. Mouse and drop events arrive
    // at the viewport, so the filter is installed there.
    for (int i = 0; i < 3; ++i) {
        txtW[i] = new BoxEdit(1, this);
        txtW[i]->setAcceptDrops(false);
        txtW[i]->viewport()->setAcceptDrops(true);
        txtW[i]->viewport()->installEventFilter(this);
    }
    txtW[0]->setToolTip("Название словаря");
    right->addWidget(txtW[0]);
    Label1 = SmallLabel("От текста:", this);
    Label2 = SmallLabel("До текста:", this);
    auto* from = new QHBoxLayout;
    from->addWidget(Label1);
    from->addWidget(txtW[1], 1);
    right->addLayout(from);
    auto* to = new QHBoxLayout;
    to->addWidget(Label2);
    to->addWidget(txtW[2], 1);
    right->addLayout(to);

    // Only one of the two previews shows at a time, and the stack's current widget tells the
    // selection methods which one to work on.
    RTB1 = new QStackedWidget(this);
    richPreview = new QTextEdit(this);
    richPreview->setReadOnly(true);
    richPreview->setContextMenuPolicy(Qt::NoContextMenu);
    plainPreview = new SourceView(this, true);
    // Keys reach the widget itself, while mouse and drag events reach its viewport, so both are
    // watched.
    for (QWidget* w : {static_cast<QWidget*>(richPreview), static_cast<QWidget*>(plainPreview)}) {
        w->installEventFilter(this);
        auto* area = static_cast<QAbstractScrollArea*>(w);
        area->viewport()->installEventFilter(this);
        area->viewport()->setAcceptDrops(true);
        w->setAcceptDrops(true);
    }
    richPreview->setAcceptDrops(false);
    RTB1->addWidget(richPreview);
    RTB1->addWidget(plainPreview);
    right->addWidget(RTB1, 1);
    auto* buttons = new QHBoxLayout;
    cmdCancel = new QPushButton("Отмена", this);
    QPalette p = cmdCancel->palette();
    p.setColor(QPalette::Button, palette().color(QPalette::Base));
    cmdCancel->setPalette(p);
    cmdOK = new QPushButton("Готово!", this);
    cmdOK->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, &Form2::CancelClicked);
    connect(cmdOK, &QPushButton::clicked, this, &Form2::OkClicked);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    right->addLayout(buttons);
    columns->addLayout(right, 3);

    // The strip has no layout, because ShowProgress sets the label's width by hand.
    // LayOutStatusLine places the label and the check box, and the event filter calls it again
    // when the strip is resized.
    statusStrip = new QWidget(this);
    statusStrip->setFixedHeight(QFontMetrics(font()).height() + 6);
    Paint(statusStrip, kWindowColor);
    lblStatus = new QLabel(statusStrip);
    Paint(lblStatus, kTealColor, Qt::white);
    lblStatus->setToolTip("Щелчок - изменить");
    lblStatus->setCursor(Qt::CrossCursor);
    lblStatus->setContentsMargins(4, 0, 0, 0);
    statusStrip->installEventFilter(this);
    Check1 = new QCheckBox("Вставлять оглавление", statusStrip);
    QPalette cp = Check1->palette();
    cp.setColor(QPalette::Window, kTealColor);
    cp.setColor(QPalette::WindowText, Qt::white);
    Check1->setPalette(cp);
    Check1->setAutoFillBackground(true);
    connect(Check1, &QCheckBox::toggled, this,
            [](bool on) { Settings::Write("Vorn", "Links", on ? "1" : "0"); });
    outer->addWidget(statusStrip);

    mnuPopUp = new QMenu("PopUp", this);
    // The part after the tab is only shown in the menu's shortcut column. The keys themselves are
    // handled by PreviewKey.
    mnuTitl = mnuPopUp->addAction("Название\tF7", this, &Form2::TakeTitle);
    mnuPopUp->addSeparator();
    mnuBeg = mnuPopUp->addAction("&От текста\tF5", this, &Form2::TakeFromText);
    mnuEnd = mnuPopUp->addAction("&До текста\tF6", this, &Form2::TakeToText);
    mnuPopUp->addSeparator();
    mnuDel = mnuPopUp->addAction("&Удалить", this, &Form2::DeletePreviewSelection);

    new WindowDrag(this, Label4);
    OnClick(lblStatus, [this] { ClickStatusLine(); });
    OnClick(lblHelp, [this] { OpenHelp(true); });
    OnClick(lblEsc, [this] {
        // The call is queued, so the windows are not closed in the middle of this label's own
        // mouse event. It captures only the application and uses it as context, so it does not
        // depend on this window still existing.
        QMetaObject::invokeMethod(
            &app_, [a = &app_] { a->CloseAll(); }, Qt::QueuedConnection);
    });
}

void Form2::Load() {
    ShowMergeHint();
    Text3->setText(Q(state_.SrcName));
    txtW[0]->SetText(FileNameText(state_.SrcName));
    txtW[1]->SetText("<body>");
    txtW[2]->SetText("</body>");
    // If the folder cannot be read, the vector stays empty: the window still opens after the
    // warning, and files can be added by hand.
    std::vector<std::string> entries;
    try {
        entries = MergeFolderEntries(state_.MergeFolder);
    } catch (const std::exception& e) {
        platform_.Message(this, QMessageBox::Warning, "Слияние файлов",
                          Q(FailureText(e, state_.MergeFolder.string())));
    }
    for (const std::string& e : entries) List1->addItem(Q(e));
    // DropOnList needs one height that stands for every row, and the first row supplies it. With
    // no row to measure, or a height of zero, the font decides: a font height of 14 gives 16.
    rowHeight_ = List1->count() > 0 ? List1->visualItemRect(List1->item(0)).height()
                                    : QFontMetrics(List1->font()).height() + 2;
    if (rowHeight_ <= 0) rowHeight_ = QFontMetrics(List1->font()).height() + 2;
    // This text is data too: PopupAllowed reads the number of the mouse button back from it.
    lblStatus->setText(Q(StatusText(Settings::PopupButton())));
    // The box must have its final size before LayOutStatusLine places it by its width.
    Check1->adjustSize();
    LayOutStatusLine();
    const double links = ReadNumber(Settings::Read("Vorn", "Links", "0").toStdString());
    Check1->setChecked(links != 0);
    // toggled fires only on a change, and the box starts unchecked, so the value is also written
    // here. A stored value that reads as 2 becomes "1".
    Settings::Write("Vorn", "Links", Check1->isChecked() ? "1" : "0");
    // For a window of 400 by 400 on an area of 1920 by 1080, the centres are (199, 199) and (959,
    // 539), which puts the corner at (760, 340). Without a screen the window is not moved.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// The status line across the strip, the check box at its right end.
void Form2::LayOutStatusLine() {
    const int width = statusStrip->width() > 0 ? statusStrip->width() : this->width();
    lblStatus->setGeometry(0, 0, width, statusStrip->height());
    // In a strip 465 wide and 20 high, a box of 150 by 16 goes to x 311 and y 2. It was created
    // after the label, so it lies on top of it.
    Check1->move(width - Check1->width() - 4, (statusStrip->height() - Check1->height()) / 2);
}

// ---- the preview

void Form2::ShowMergeHint() {
    // Besides the text shown, this flag arms the double click in eventFilter that starts over. A
    // file shown successfully clears it.
    hint_ = true;
    RTB1->setCurrentWidget(richPreview);
    QPalette p = richPreview->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    richPreview->setPalette(p);
    QFont f = richPreview->font();
    f.setPointSize(11);
    richPreview->setFont(f);
    richPreview->setPlainText(kHint);
}

void Form2::ShowSelectedFile() {
    QListWidgetItem* item = List1->currentItem();
    if (!item) return;
    const std::filesystem::path path = EntryPath(state_.MergeFolder, item->text().toStdString());
    try {
        const std::string bytes = ReadText(path);
        if (IsRtf(bytes)) {
            // ReadRtf finishes before FillRich clears the widget, so a file that fails to parse
            // leaves the old preview whole.
            FillRich(richPreview, ReadRtf(bytes));
            QPalette p = richPreview->palette();
            // Undoes the tooltip colour that ShowMergeHint gave the same widget.
            p.setColor(QPalette::Base, palette().color(QPalette::Base));
            richPreview->setPalette(p);
            RTB1->setCurrentWidget(richPreview);
        } else {
            // Shown exactly as it is, so that a text taken from it matches the file's bytes.
            plainPreview->SetText(bytes);
            RTB1->setCurrentWidget(plainPreview);
        }
        hint_ = false;
    } catch (const std::exception&) {
        // The preview keeps what it showed.
    }
}

std::string Form2::PreviewSelection() const {
    // The plain view's selection is returned as it is; the rich one has to be converted first, so
    // that the boxes get Windows-1251 from either.
    if (RTB1->currentWidget() == plainPreview) return plainPreview->SelectedText();
    return ToCp1251Text(richPreview->textCursor().selectedText());
}

void Form2::ClearPreviewSelection() {
    if (RTB1->currentWidget() == plainPreview) {
        plainPreview->SetSelStart(plainPreview->SelStart());
    } else {
        // textCursor returns a copy, so the selection disappears from the screen only when the
        // changed cursor is handed back.
        QTextCursor c = richPreview->textCursor();
        c.clearSelection();
        richPreview->setTextCursor(c);
    }
}

// Only the preview loses the text. The file on disk stays as it is, and the next ShowSelectedFile
// reads it again.
void Form2::DeletePreviewSelection() {
    if (RTB1->currentWidget() == plainPreview) {
        plainPreview->ReplaceSelection("");
    } else {
        QTextCursor c = richPreview->textCursor();
        c.removeSelectedText();
        richPreview->setTextCursor(c);
    }
}

void Form2::TakeTitle() {
    const std::string sel = PreviewSelection();
    // Selections of five bytes or fewer are ignored: "Тест" has four and leaves the title alone,
    // "Словарь" has seven and replaces it.
    if (sel.size() > 5) txtW[0]->SetText(sel);
}

// An empty selection is taken too and empties the box, unlike in TakeTitle.
void Form2::TakeFromText() {
    txtW[1]->SetText(PreviewSelection());
}

void Form2::TakeToText() {
    txtW[2]->SetText(PreviewSelection());
}

bool Form2::PopupAllowed(int button) const {
    return ReadNumber(lblStatus->text().toStdString()) == button && !PreviewSelection().empty();
}

void Form2::ClickStatusLine() {
    SwitchPopupButton(lblStatus, false);
}

// ---- the list

std::vector<std::string> Form2::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < List1->count(); ++i)
        entries.push_back(List1->item(i)->text().toStdString());
    return entries;
}

// Clearing the list loses the current row, so it is set again from the argument; a negative value
// leaves no row current.
void Form2::SetEntries(const std::vector<std::string>& entries, int current) {
    List1->clear();
    for (const std::string& e : entries) List1->addItem(Q(e));
    if (current >= 0) List1->setCurrentRow(current);
}

void Form2::DropOnList(int y) {
    // The preview is filled before the list is rebuilt, while the dragged entry is still the
    // current one.
    ShowSelectedFile();
    // The list's scroll offset is added, so that a scrolled list drops where the mouse is.
    const double distance = y + List1->verticalScrollBar()->value();
    // With rows of 16 pixels, a list scrolled by 64 and a drop at y 30 give a distance of 94,
    // which lies in the sixth row (80 to 95).
    ReorderedList r =
        ReorderEntries(Entries(), List1->currentRow(), DropTarget(distance, rowHeight_));
    SetEntries(r.entries, r.current);
}

void Form2::DropOnPreview() {
    // takeItem passes ownership to the caller, hence the delete.
    if (List1->currentRow() >= 0) delete List1->takeItem(List1->currentRow());
    // Qt makes a neighbouring row current after a removal. Without this line another drop here
    // could remove an entry that nobody picked.
    List1->setCurrentRow(-1);
    ShowMergeHint();
}

// The dragged entry only triggers this: the text comes from the preview's selection, and the list
// keeps its entry. The index must be 0 to 2.
void Form2::DropOnBox(int box) {
    txtW[box]->SetText(PreviewSelection());
}

void Form2::AddFile() {
    const QString path = platform_.PickFile(
        "Добавить файл...",
        "HTML-Документы|*.htm;*.html;*.php;*.asp;*.xml|Текстовые файлы|*.txt|Все файлы|*.*");
    // A cancelled choice adds nothing: a blank entry would only stop the merge.
    if (!path.isEmpty()) List1->addItem(path);
}

// ---- merge, cancel, status

void Form2::SetStatus(const std::string& text) {
    // The check box lies over the label's right end and would cover the message. While it is
    // hidden, the event filter also leaves the label's width to ShowProgress.
    Check1->hide();
    lblStatus->setText(Q(text));
    // The merge runs inside the button's click handler, so the label is painted at once and does
    // not wait for the event loop.
    lblStatus->repaint();
}

void Form2::ShowProgress(double fraction) {
    // The fraction is of the main window's width, whose size is fixed.
    const int w = static_cast<int>(std::lround(Twips(7320) * fraction));
    lblStatus->setGeometry(0, 0, w, statusStrip->height());
    statusStrip->repaint();
}

void Form2::OkClicked() {
    MergeRequest request;
    request.mergeFolder = state_.MergeFolder;
    request.entries = Entries();
    request.title = txtW[0]->Text();
    request.fromText = txtW[1]->Text();
    request.toText = txtW[2]->Text();
    request.outputName = Text3->text().toStdString();
    request.contents = Check1->isChecked();
    // Qt keeps override cursors on a stack, so each path below has to restore this one exactly
    // once, and does so before a message or another window can appear.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    MergeResult result;
    try {
        result = MergeFiles(request, *this);
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        // Undoes what the progress calls did: the check box returns, the label gets its full
        // width, and the text is again one from which PopupAllowed can read the button.
        Check1->show();
        LayOutStatusLine();
        lblStatus->setText(Q(StatusText(Settings::PopupButton())));
        platform_.Message(this, QMessageBox::Critical, "Слияние файлов",
                          Q(FailureText(e, state_.MergeFolder.string())));
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    app_.MergeDone(result, pos());
}

void Form2::CancelClicked() {
    app_.MergeCancelled(pos());
}

void Form2::OpenHelp(bool reportFailure) {
    OpenHelpFile(platform_, this, reportFailure);
}

// Returning true makes eventFilter swallow the key, so the preview does not act on it as well. The
// keys work while a preview has the focus and skip the PopupAllowed test.
bool Form2::PreviewKey(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_F1:
            OpenHelp(false);
            return true;
        case Qt::Key_F5:
            TakeFromText();
            return true;
        case Qt::Key_F6:
            TakeToText();
            return true;
        case Qt::Key_F7:
            TakeTitle();
            return true;
        default:
            return false;
    }
}

// ---- events

void Form2::dragEnterEvent(QDragEnterEvent* e) {
    // A drag that is not accepted here sends no drop event, so files dragged from elsewhere are
    // ignored.
    if (e->mimeData()->hasFormat(MergeList::kMime)) e->acceptProposedAction();
}

void Form2::dropEvent(QDropEvent* e) {
    // On the window's background: the entry leaves the list, the file stays on disk.
    if (!e->mimeData()->hasFormat(MergeList::kMime)) return;
    e->acceptProposedAction();
    DropOnPreview();
}

// True stops the event, false lets the watched widget handle it too. The branches go by the
// watched object: previews, their viewports, the viewports of the boxes, and the status strip.
bool Form2::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool preview = watched == richPreview || watched == plainPreview;
    const bool previewViewport =
        watched == richPreview->viewport() || watched == plainPreview->viewport();
    if (preview && type == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (previewViewport) {
        // All drags end here, even foreign ones, so the text widgets do not insert dropped content
        // on their own.
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto* d = static_cast<QDragMoveEvent*>(event);
            if (d->mimeData()->hasFormat(MergeList::kMime)) d->acceptProposedAction();
            return true;
        }
        if (type == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasFormat(MergeList::kMime)) {
                d->acceptProposedAction();
                DropOnPreview();
            }
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            const int button = m->button() == Qt::LeftButton    ? 1
                               : m->button() == Qt::RightButton ? 2
                                                                : 0;
            // The menu is decided on after the preview has handled the release itself. A click
            // that removes the selection therefore opens no menu, since PopupAllowed then finds
            // nothing selected.
            QMetaObject::invokeMethod(
                this,
                [this, button] {
                    if (PopupAllowed(button)) mnuPopUp->popup(QCursor::pos());
                },
                Qt::QueuedConnection);
        }
        // The restart is queued on the application for the same reason as the closing label's
        // call, and the event is swallowed so that no word of the hint gets selected.
        if (type == QEvent::MouseButtonDblClick && hint_) {
            QMetaObject::invokeMethod(
                &app_, [a = &app_] { a->StartOverFromMerge(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched != txtW[i]->viewport()) continue;
        if (type == QEvent::MouseButtonRelease) {
            // Text selected in the preview goes into the box that is clicked. Clearing the
            // selection afterwards keeps the next click in a box from overwriting it with the same
            // text.
            if (!PreviewSelection().empty()) {
                txtW[i]->SetText(PreviewSelection());
                ClearPreviewSelection();
            }
            return false;
        }
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto* d = static_cast<QDragMoveEvent*>(event);
            if (d->mimeData()->hasFormat(MergeList::kMime)) d->acceptProposedAction();
            return true;
        }
        if (type == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasFormat(MergeList::kMime)) {
                d->acceptProposedAction();
                DropOnBox(i);
            }
            return true;
        }
    }
    // During a merge the check box is hidden, and a new layout would overwrite the progress width.
    // isHidden reports an explicit hide, so the layout also works before the window is on screen.
    if (watched == statusStrip && type == QEvent::Resize && !Check1->isHidden()) LayOutStatusLine();
    return QWidget::eventFilter(watched, event);
}

void Form2::closeEvent(QCloseEvent* event) {
    // The application hears of it while the window is still a whole object; the accepted close
    // then leads to its deletion.
    app_.MergeWindowClosed(this);
    event->accept();
}

}  // namespace dravik
