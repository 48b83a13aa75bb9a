/*
 * Lets the user order the files of a folder, choose the text bounds from a preview and merge them.
 * Load() fills the list, the boxes and the settings into the widgets that Build() made, so Build()
 * comes first. Mouse and drag events of the list call back into MergeWindow, while those of the
 * preview and the boxes pass through eventFilter(). The page current in m_preview decides how a
 * selection is read, cleared or deleted, and m_hint tells whether that page is the hint.
 * OkClicked() gathers list, boxes and check box into one MergeRequest.
 */
#include "ui/merge_window.h"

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
#include <QSizeGrip>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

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
#include "ui/elided_label.h"
#include "ui/marker_box.h"
#include "ui/source_view.h"
#include "ui/window_chrome.h"
#include "ui/window_geometry.h"
#include "workspace/failure_text.h"
#include "workspace/file_store.h"
#include "workspace/status_text.h"

namespace dravik {

// The merge list: a left press starts dragging the selected entry.
class MergeList : public QListWidget {
  public:
    explicit MergeList(MergeWindow& window) : QListWidget(&window), m_window(window) {
        setAcceptDrops(true);
        setDragEnabled(false);  // the window's own drag, not the list's
        // Makes the scroll bar's value a number of pixels, which DropOnList() adds to the mouse
        // position.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    // Tells the window's own drag from a foreign one. The drop handlers look for this format only
    // and take the entry from the list's current row, not from the row number carried in the data.
    static constexpr const char* kMime = "application/x-dravik-merge-entry";

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class goes first: it makes the pressed entry the current one, and the drag is
        // of the current entry.
        QListWidget::mousePressEvent(e);
        if (e->button() == Qt::LeftButton) m_pressAt = e->position().toPoint();
    }
    // The base class does not see the moves. A drag needs the left button held, a current entry
    // and enough distance from the press, counted as across plus down: with a start distance of
    // 10, 6 right and 4 down begin it.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || currentRow() < 0 ||
            (e->position().toPoint() - m_pressAt).manhattanLength() <
                QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(kMime, QByteArray::number(currentRow()));
        drag->setMimeData(mime);
        drag->setPixmap(QIcon(":/dravik/dravik.png").pixmap(24, 24));
        // Returns when the drag is over, so the drop handlers have already changed the list or the
        // preview by then.
        drag->exec(Qt::MoveAction);
    }
    // A plain click ends here: the left button shows the entry in the preview, the right one
    // brings the hint back.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton) m_window.ShowSelectedFile();
        if (e->button() == Qt::RightButton) m_window.ShowMergeHint();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_window.AddFile(); }
    void keyPressEvent(QKeyEvent* e) override {
        QListWidget::keyPressEvent(e);
        if (currentRow() > 0) m_window.ShowSelectedFile();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { Accept(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { Accept(e); }
    void dropEvent(QDropEvent* e) override {
        e->acceptProposedAction();
        if (e->mimeData()->hasFormat(kMime)) {
            m_window.DropOnList(static_cast<int>(e->position().y()));
        } else {
            m_window.ShowSelectedFile();
        }
    }

  private:
    // Serves both enter and move, since QDragEnterEvent derives from QDragMoveEvent. A drag
    // without the list's format is left as it came.
    static void Accept(QDragMoveEvent* e) {
        if (e->mimeData()->hasFormat(kMime)) e->acceptProposedAction();
    }
    MergeWindow& m_window;
    QPoint m_pressAt;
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
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(8.25);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A document's text in Windows-1251; a character the code page lacks becomes &#N;.
std::string ToCp1251Text(const QString& text) {
    std::string out;
    // Taken as whole code points, so that a character outside the basic plane becomes one number
    // and not two halves: U+1F600 is passed on as 128512.
    for (char32_t c : text.toUcs4()) {
        // Qt gives the end of a paragraph and a break inside one as these separators in a selected
        // text; both become the CR LF of a text file.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += "\r\n";
            continue;
        }
        AppendCp1251(out, c);
    }
    return out;
}

void FillRich(QTextEdit* edit, const RtfDocument& doc) {
    edit->clear();
    QTextCursor cursor(edit->document());
    bool first = true;
    for (const RtfParagraph& p : doc.paragraphs) {
        // A cleared document already has one empty block, which the first paragraph fills. A block
        // is added only before the later ones, so three paragraphs make three blocks.
        if (!first) cursor.insertBlock();
        first = false;
        for (const RtfRun& run : p.runs) {
            // A new format for each run, so that bold or italic does not carry over from the run
            // before.
            QTextCharFormat f;
            f.setFontWeight(run.style.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(run.style.italic);
            f.setFontUnderline(run.style.underline);
            std::u32string text = run.text;
            for (char32_t& c : text)
                if (c == kRtfLineBreak) c = QChar::LineSeparator;
            cursor.insertText(QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())),
                              f);
        }
    }
    // Brings the preview back to the top of the text.
    edit->moveCursor(QTextCursor::Start);
}

}  // namespace

// A top-level window with no owner: WA_DeleteOnClose frees it once its close is accepted.
MergeWindow::MergeWindow(Application& app, AppState& state, Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_app(app),
      m_state(state),
      m_platform(platform) {
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Load();
}

// The order is fixed: 0 is the title, 1 the start text, 2 the end text. The same index goes to
// DropOnBox() and is used in eventFilter(). The boxes exist only once Build() has made them.
std::array<BoxEdit*, 3> MergeWindow::Boxes() const {
    return {m_nameBox, m_fromTextBox, m_toTextBox};
}

int MergeWindow::Twips(int twips) const {
    // The qualified name is needed, since the member hides the free function of the same name.
    return dravik::Twips(this, twips);
}

void MergeWindow::Build() {
    setWindowTitle("Слияние файлов");
    setWindowIcon(QIcon(":/dravik/dravik.png"));
    resize(Twips(6975), Twips(6735));
    Paint(this, kWindowColor);
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_titleStrip = new QWidget(this);
    Paint(m_titleStrip, kTealColor, Qt::white);
    m_titleStrip->setCursor(Qt::SizeAllCursor);
    auto* title = new QHBoxLayout(m_titleStrip);
    title->setContentsMargins(6, 2, 6, 2);
    m_titleCaption = new ElidedLabel("Слияние файлов", m_titleStrip);
    Paint(m_titleCaption, kTealColor, Qt::white);
    m_titleCaption->setAlignment(Qt::AlignCenter);
    m_helpLabel = StripLabel("?", m_titleStrip);
    m_helpLabel->setToolTip("Справка");
    m_helpLabel->setCursor(Qt::WhatsThisCursor);
    m_exitLabel = StripLabel("X", m_titleStrip);
    m_exitLabel->setToolTip("\"Ты знаешь выход?\" :-)");
    m_exitLabel->setCursor(Qt::ArrowCursor);
    title->addWidget(m_titleCaption, 1);
    title->addWidget(m_helpLabel);
    title->addSpacing(8);
    title->addWidget(m_exitLabel);
    outer->addWidget(m_titleStrip);

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(6, 4, 6, 4);
    outer->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    m_outputNameBox = new QLineEdit(this);
    m_outputNameBox->setToolTip("Имя файла словаря");
    m_fileList = new MergeList(*this);
    left->addWidget(m_outputNameBox);
    left->addWidget(m_fileList, 1);
    columns->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    m_nameBox = new MarkerBox(this);
    m_fromTextBox = new MarkerBox(this);
    m_toTextBox = new MarkerBox(this);
    for (int i = 0; i < 3; ++i) {
        // Drops are handled at the viewport, where eventFilter() catches a list entry and calls
        // DropOnBox(). A scroll area hands its own setting on to its viewport, so the viewport is
        // switched on last.
        Boxes()[i]->setAcceptDrops(false);
        Boxes()[i]->viewport()->setAcceptDrops(true);
        Boxes()[i]->viewport()->installEventFilter(this);
    }
    m_nameBox->SetCaption("Название словаря");
    right->addWidget(m_nameBox);
    m_fromTextCaption = SmallLabel("От текста:", this);
    m_toTextCaption = SmallLabel("До текста:", this);
    auto* from = new QHBoxLayout;
    from->addWidget(m_fromTextCaption);
    from->addWidget(m_fromTextBox, 1);
    right->addLayout(from);
    auto* to = new QHBoxLayout;
    to->addWidget(m_toTextCaption);
    to->addWidget(m_toTextBox, 1);
    right->addLayout(to);

    m_preview = new QStackedWidget(this);
    m_richPreview = new QTextEdit(this);
    m_richPreview->setReadOnly(true);
    m_richPreview->setContextMenuPolicy(Qt::NoContextMenu);
    m_plainPreview = new SourceView(this, true);
    for (QWidget* w :
         {static_cast<QWidget*>(m_richPreview), static_cast<QWidget*>(m_plainPreview)}) {
        // Keys arrive at the widget itself, mouse and drag events at its viewport, so both are
        // filtered.
        w->installEventFilter(this);
        auto* area = static_cast<QAbstractScrollArea*>(w);
        area->viewport()->installEventFilter(this);
        area->viewport()->setAcceptDrops(true);
        w->setAcceptDrops(true);
    }
    m_richPreview->setAcceptDrops(false);
    m_preview->addWidget(m_richPreview);
    m_preview->addWidget(m_plainPreview);
    right->addWidget(m_preview, 1);
    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton("Отмена", this);
    QPalette p = m_cancelButton->palette();
    p.setColor(QPalette::Button, palette().color(QPalette::Base));
    m_cancelButton->setPalette(p);
    m_doneButton = new QPushButton("Готово!", this);
    m_doneButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &MergeWindow::CancelClicked);
    connect(m_doneButton, &QPushButton::clicked, this, &MergeWindow::OkClicked);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_doneButton);
    right->addLayout(buttons);
    columns->addLayout(right, 3);

    m_statusStrip = new QWidget(this);
    m_statusStrip->setFixedHeight(QFontMetrics(font()).height() + 6);
    Paint(m_statusStrip, kWindowColor);
    // Not in a layout: the status line and the check box are placed by LayOutStatusLine(), each
    // time the strip is resized.
    m_statusLine = new StatusLine(m_statusStrip);
    m_statusStrip->installEventFilter(this);
    m_contentsCheck = new QCheckBox("Вставлять оглавление", m_statusStrip);
    // White on the dark strip, as the status line: a button fills its background with the
    // button colour, not the window's.
    QPalette cp = m_contentsCheck->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        cp.setColor(role, kTealColor);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        cp.setColor(role, Qt::white);
    m_contentsCheck->setPalette(cp);
    m_contentsCheck->setAutoFillBackground(true);
    connect(m_contentsCheck, &QCheckBox::toggled, this,
            [](bool on) { Settings::Write("Vorn", "Links", on ? "1" : "0"); });
    outer->addWidget(m_statusStrip);

    // The key names after the tab are only shown in the entries; the keys themselves are handled
    // by PreviewKey() while a preview has the focus.
    m_popupMenu = new QMenu("PopUp", this);
    m_nameAction = m_popupMenu->addAction("Название\tF7", this, &MergeWindow::TakeTitle);
    m_popupMenu->addSeparator();
    m_fromTextAction = m_popupMenu->addAction("&От текста\tF5", this, &MergeWindow::TakeFromText);
    m_toTextAction = m_popupMenu->addAction("&До текста\tF6", this, &MergeWindow::TakeToText);
    m_popupMenu->addSeparator();
    m_deleteAction = m_popupMenu->addAction("&Удалить", this, &MergeWindow::DeletePreviewSelection);

    new WindowDrag(this, m_titleCaption);
    m_geometry = new WindowGeometry(this, "MergeWindow");
    // LayOutStatusLine() needs the grip's width, so the grip must exist before Load() calls it.
    m_sizeGrip = m_geometry->AddSizeGrip(m_statusStrip);
    m_geometry->AddTitle(m_titleCaption);
    OnClick(m_statusLine, [this] { ClickStatusLine(); });
    OnClick(m_helpLabel, [this] { OpenHelp(true); });
    OnClick(m_exitLabel, [this] {
        // Queued, so that the label's click is over before CloseAll() runs. The call captures the
        // application and not this window, which may be gone by then.
        QMetaObject::invokeMethod(
            &m_app, [a = &m_app] { a->CloseAll(); }, Qt::QueuedConnection);
    });
}

void MergeWindow::Load() {
    ShowMergeHint();
    m_outputNameBox->setText(Q(m_state.SrcName));
    m_nameBox->SetText(FileNameText(m_state.SrcName));
    m_fromTextBox->SetText("<body>");
    m_toTextBox->SetText("</body>");
    std::vector<std::string> entries;
    try {
        // A folder that cannot be read is reported and leaves the list empty; the window opens all
        // the same.
        entries = MergeFolderEntries(m_state.MergeFolder);
    } catch (const std::exception& e) {
        m_platform.Message(this, QMessageBox::Warning, "Слияние файлов",
                           Q(FailureText(e, m_state.MergeFolder.string())));
    }
    for (const std::string& e : entries) m_fileList->addItem(Q(e));
    // The height of a row turns a drop position into a row in DropOnList(). It is measured once,
    // from the first entry; an empty list or a height not above zero falls back on the font's
    // height plus 2.
    m_rowHeight = m_fileList->count() > 0 ? m_fileList->visualItemRect(m_fileList->item(0)).height()
                                          : QFontMetrics(m_fileList->font()).height() + 2;
    if (m_rowHeight <= 0) m_rowHeight = QFontMetrics(m_fileList->font()).height() + 2;
    // The text also holds state: PopupAllowed() reads the number of the menu's mouse button back
    // from it.
    m_statusLine->setText(Q(StatusText(Settings::PopupButton())));
    // Sized first, since LayOutStatusLine() places the box by its width.
    m_contentsCheck->adjustSize();
    LayOutStatusLine();
    const double links = ReadNumber(Settings::Read("Vorn", "Links", "0").toStdString());
    m_contentsCheck->setChecked(links != 0);
    // setChecked() sends no signal when the state stays the same, so the setting is written here
    // as well and exists after the first opening.
    Settings::Write("Vorn", "Links", m_contentsCheck->isChecked() ? "1" : "0");
    if (m_geometry->Restore()) return;
    // With no stored geometry to restore, the window is centred on the part of the screen free of
    // panels.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// The status line across the strip, the check box at its right end, left of the size grip.
void MergeWindow::LayOutStatusLine() {
    // Before its first layout the strip may have no width yet; the window's own width stands in.
    const int width = m_statusStrip->width() > 0 ? m_statusStrip->width() : this->width();
    m_statusLine->setGeometry(0, 0, width, m_statusStrip->height());
    // On a strip 465 wide, with a box of 150 and a grip of 16, the box starts at 465 - 150 - 4 -
    // 16 = 295.
    m_contentsCheck->move(width - m_contentsCheck->width() - 4 - m_sizeGrip->sizeHint().width(),
                          (m_statusStrip->height() - m_contentsCheck->height()) / 2);
}

// ---- the preview

void MergeWindow::ShowMergeHint() {
    // While this is set, a double click in the preview starts over from the merge, see
    // eventFilter().
    m_hint = true;
    m_preview->setCurrentWidget(m_richPreview);
    QPalette p = m_richPreview->palette();
    // The tooltip colour sets the hint apart from a file; ShowSelectedFile() puts the usual
    // background back.
    p.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    m_richPreview->setPalette(p);
    QFont f = m_richPreview->font();
    f.setPointSize(11);
    m_richPreview->setFont(f);
    m_richPreview->setPlainText(kHint);
}

void MergeWindow::ShowSelectedFile() {
    QListWidgetItem* item = m_fileList->currentItem();
    if (!item) return;
    const std::filesystem::path path = EntryPath(m_state.MergeFolder, item->text().toStdString());
    try {
        const std::string bytes = ReadText(path);
        if (IsRtf(bytes)) {
            // ReadRtf() finishes before FillRich() clears the preview, so a document that fails to
            // parse does not wipe what was shown.
            FillRich(m_richPreview, ReadRtf(bytes));
            QPalette p = m_richPreview->palette();
            p.setColor(QPalette::Base, palette().color(QPalette::Base));
            m_richPreview->setPalette(p);
            m_preview->setCurrentWidget(m_richPreview);
        } else {
            // Shown exactly as it is, so that a text taken from it matches the file's bytes.
            m_plainPreview->SetText(bytes);
            m_preview->setCurrentWidget(m_plainPreview);
        }
        // Reached only when the file is on show; after a failure a hint still counts as the hint.
        m_hint = false;
    } catch (const std::exception&) {
        // The preview keeps what it showed.
    }
}

// The plain page gives the selected text as its view holds it; the rich page's text is turned into
// Windows-1251 first.
std::string MergeWindow::PreviewSelection() const {
    if (m_preview->currentWidget() == m_plainPreview) return m_plainPreview->SelectedText();
    return ToCp1251Text(m_richPreview->textCursor().selectedText());
}

void MergeWindow::ClearPreviewSelection() {
    if (m_preview->currentWidget() == m_plainPreview) {
        m_plainPreview->SetSelStart(m_plainPreview->SelStart());
    } else {
        // textCursor() returns a copy, so the change shows only once the cursor is set back.
        QTextCursor c = m_richPreview->textCursor();
        c.clearSelection();
        m_richPreview->setTextCursor(c);
    }
}

// Edits the shown text alone, and the file on disk is not written. The rich preview is read-only
// for the user, but a change made through a cursor still goes through.
void MergeWindow::DeletePreviewSelection() {
    if (m_preview->currentWidget() == m_plainPreview) {
        m_plainPreview->ReplaceSelection("");
    } else {
        QTextCursor c = m_richPreview->textCursor();
        c.removeSelectedText();
        m_richPreview->setTextCursor(c);
    }
}

void MergeWindow::TakeTitle() {
    const std::string sel = PreviewSelection();
    // A selection of up to five bytes is ignored and the title kept; six are enough. The two
    // bounds have no such limit, and there an empty selection is passed on as well.
    if (sel.size() > 5) m_nameBox->SetText(sel);
}

void MergeWindow::TakeFromText() {
    m_fromTextBox->SetText(PreviewSelection());
}

void MergeWindow::TakeToText() {
    m_toTextBox->SetText(PreviewSelection());
}

// `button` is 1 for the left and 2 for the right, as eventFilter() numbers them. The menu needs
// both the button named in the status line and a selection to work on.
bool MergeWindow::PopupAllowed(int button) const {
    return ReadNumber(m_statusLine->text().toStdString()) == button && !PreviewSelection().empty();
}

void MergeWindow::ClickStatusLine() {
    SwitchPopupButton(m_statusLine, false);
}

// ---- the list

std::vector<std::string> MergeWindow::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_fileList->count(); ++i)
        entries.push_back(m_fileList->item(i)->text().toStdString());
    return entries;
}

// Rebuilds the whole list. Clearing it loses the current row, so that is set last; a negative
// `current` leaves none chosen.
void MergeWindow::SetEntries(const std::vector<std::string>& entries, int current) {
    m_fileList->clear();
    for (const std::string& e : entries) m_fileList->addItem(Q(e));
    if (current >= 0) m_fileList->setCurrentRow(current);
}

void MergeWindow::DropOnList(int y) {
    // Done while the dragged entry is still the current row, before the list is rebuilt.
    ShowSelectedFile();
    // The list's scroll offset is added, so that a scrolled list drops where the mouse is.
    const double distance = y + m_fileList->verticalScrollBar()->value();
    // Works on a copy of the entries. With y 10 and the list scrolled by 40, the distance handed
    // over is 50 pixels from the top of the first row.
    ReorderedList r =
        ReorderEntries(Entries(), m_fileList->currentRow(), DropTarget(distance, m_rowHeight));
    SetEntries(r.entries, r.current);
}

void MergeWindow::DropOnPreview() {
    // takeItem() hands the item over to the caller, so it is deleted here.
    if (m_fileList->currentRow() >= 0) delete m_fileList->takeItem(m_fileList->currentRow());
    // Otherwise a neighbour of the removed entry could stay current and be taken by the next
    // action.
    m_fileList->setCurrentRow(-1);
    ShowMergeHint();
}

void MergeWindow::DropOnBox(int box) {
    // The box gets the preview's selection, not the name of the entry dropped on it.
    Boxes()[box]->SetText(PreviewSelection());
}

void MergeWindow::AddFile() {
    const QString path = m_platform.PickFile(
        "Добавить файл...",
        "HTML-Документы|*.htm;*.html;*.php;*.asp;*.xml|Текстовые файлы|*.txt|Все файлы|*.*");
    // A cancelled choice adds nothing: a blank entry would only stop the merge.
    if (!path.isEmpty()) m_fileList->addItem(path);
}

// ---- merge, cancel, status

void MergeWindow::SetStatus(const std::string& text) {
    // Gives the whole strip to the status text. While the box is hidden eventFilter() does not lay
    // the strip out; OkClicked() shows it again after a failure.
    m_contentsCheck->hide();
    m_statusLine->SetStatus(text);
}

// At a width of 465 pixels the full length passed on is 488, at 930 it is 976.
void MergeWindow::ShowProgress(double fraction) {
    // The fraction is of the main window's width, 7320 twips where this window's is 6975; a
    // window grown makes it grow as much.
    m_statusLine->ShowProgress(fraction, static_cast<int>(std::lround(width() * 7320.0 / 6975.0)));
}

void MergeWindow::OkClicked() {
    MergeRequest request;
    request.mergeFolder = m_state.MergeFolder;
    request.entries = Entries();
    request.title = m_nameBox->Text();
    request.fromText = m_fromTextBox->Text();
    request.toText = m_toTextBox->Text();
    request.outputName = m_outputNameBox->text().toStdString();
    request.contents = m_contentsCheck->isChecked();
    // Override cursors are stacked, so each way out below restores exactly once, and before a
    // message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    MergeResult result;
    try {
        // Runs within this call, on the window's own thread.
        result = MergeFiles(request, *this);
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        // Undoes what SetStatus() did: the box returns, is placed anew, and the status line again
        // names the menu's button, without which PopupAllowed() would have no number to compare.
        // The entries and boxes stay as they were for another try.
        m_contentsCheck->show();
        LayOutStatusLine();
        m_statusLine->setText(Q(StatusText(Settings::PopupButton())));
        m_platform.Message(this, QMessageBox::Critical, "Слияние файлов",
                           Q(FailureText(e, m_state.MergeFolder.string())));
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    if (!result.backup.empty())
        m_platform.Message(this, QMessageBox::Information, "Слияние файлов",
                           Q(MergeKeptMessage(result)));
    // The last step: nothing of this window is used after the call.
    m_app.MergeDone(result, pos());
}

void MergeWindow::CancelClicked() {
    m_app.MergeCancelled(pos());
}

void MergeWindow::OpenHelp(bool reportFailure) {
    OpenHelpFile(m_platform, this, reportFailure);
}

// True means the key is used up; any other key goes on to the preview, for moving and selecting.
bool MergeWindow::PreviewKey(QKeyEvent* e) {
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

void MergeWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(MergeList::kMime)) e->acceptProposedAction();
}

void MergeWindow::dropEvent(QDropEvent* e) {
    // On the window's background: the entry leaves the list, the file stays on disk.
    if (!e->mimeData()->hasFormat(MergeList::kMime)) return;
    e->acceptProposedAction();
    DropOnPreview();
}

namespace {

// A list entry dragged over a target that takes it (the preview, a box): the drag is accepted and
// the drop calls `dropped`. True when the event was one of the drag's and is used up.
template <class F>
bool ListEntryDropped(QEvent* event, F dropped) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
        auto* d = static_cast<QDragMoveEvent*>(event);
        if (d->mimeData()->hasFormat(MergeList::kMime)) d->acceptProposedAction();
        // Used up even when the drag is a foreign one: it is not accepted, and the widget's own
        // drop handling does not get it, so no outside text lands in a box or a preview.
        return true;
    }
    if (type == QEvent::Drop) {
        auto* d = static_cast<QDropEvent*>(event);
        if (d->mimeData()->hasFormat(MergeList::kMime)) {
            d->acceptProposedAction();
            dropped();
        }
        return true;
    }
    return false;
}

}  // namespace

// Keys of the previews come first, then their viewports, then the three boxes, then the strip.
// Returning true stops an event; false lets the widget handle it as usual.
bool MergeWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool preview = watched == m_richPreview || watched == m_plainPreview;
    const bool previewViewport =
        watched == m_richPreview->viewport() || watched == m_plainPreview->viewport();
    if (preview && type == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (previewViewport) {
        if (ListEntryDropped(event, [this] { DropOnPreview(); })) return true;
        if (type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            const int button = m->button() == Qt::LeftButton    ? 1
                               : m->button() == Qt::RightButton ? 2
                                                                : 0;
            // Queued, so that the preview deals with the release first. A click into a selection
            // may clear it, and PopupAllowed() must see what is left.
            QMetaObject::invokeMethod(
                this,
                [this, button] {
                    if (PopupAllowed(button)) m_popupMenu->popup(QCursor::pos());
                },
                Qt::QueuedConnection);
        }
        if (type == QEvent::MouseButtonDblClick && m_hint) {
            // Starts after the double click has been handled, and holds the application rather
            // than this window.
            QMetaObject::invokeMethod(
                &m_app, [a = &m_app] { a->StartOverFromMerge(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched != Boxes()[i]->viewport()) continue;
        if (type == QEvent::MouseButtonRelease) {
            // A click into a box moves the preview's selection there. The selection is cleared
            // afterwards, so that the next click only places the cursor and does not overwrite the
            // box.
            if (!PreviewSelection().empty()) {
                Boxes()[i]->SetText(PreviewSelection());
                ClearPreviewSelection();
            }
            return false;
        }
        if (ListEntryDropped(event, [this, i] { DropOnBox(i); })) return true;
    }
    // isHidden() is true only for a box hidden on purpose, so the strip is laid out even before
    // the window itself is on screen.
    if (watched == m_statusStrip && type == QEvent::Resize && !m_contentsCheck->isHidden())
        LayOutStatusLine();
    return QWidget::eventFilter(watched, event);
}

void MergeWindow::closeEvent(QCloseEvent* event) {
    // The application is told while the window still exists; accepting the close then lets Qt
    // delete it.
    m_app.MergeWindowClosed(this);
    event->accept();
}

}  // namespace dravik
