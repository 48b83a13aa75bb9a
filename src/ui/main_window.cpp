/*
 * Lays out and runs the main window, which is in one of two modes: marking, where a name and two
 * markers are chosen from the source text, and review, where a build's result is shown, saved or
 * taken back. Build makes and connects the controls, Load gives them first values, and ApplyLoaded
 * fills them from a source. StartBuildClicked sends Request and the view's text to RunBuild and
 * passes the result to ApplyReview or ApplyNoArticles; BackToMarking restores what m_marking kept.
 * The view's text and m_state.CurPiece must name the same piece, so code that puts in another
 * piece's text sets both. Piece files are written behind the window's back, so the store is
 * flushed before a build, a save or a tag removal.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>
#include <cctype>
#include <optional>
#include <utility>

#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/build_undo.h"
#include "builder/output_options.h"
#include "builder/output_types.h"
#include "builder/run_build.h"
#include "convert/tag_removal.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/source_records.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "text/number.h"
#include "ui/application.h"
#include "ui/box_edit.h"
#include "ui/card_view.h"
#include "ui/elided_label.h"
#include "ui/encoding_menu.h"
#include "ui/file_drop.h"
#include "ui/live_count.h"
#include "ui/marker_box.h"
#include "ui/marker_suggestion.h"
#include "ui/replace_dialog.h"
#include "ui/source_view.h"
#include "ui/unicode_outputs.h"
#include "ui/window_chrome.h"
#include "ui/window_geometry.h"
#include "workspace/editing.h"
#include "workspace/failure_text.h"
#include "workspace/file_store.h"
#include "workspace/status_text.h"

namespace dravik {
namespace {

// The builder's and workspace's texts are UTF-8 in std::string. Text from the view is Windows-1251
// and has to go through Cp1251ToUtf8 first, as in ShowPieceHeadings.
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

constexpr int kRecentShown = 8;         // entries of the recent files' menu
constexpr int kPieceHeadingShown = 60;  // characters of a heading in a piece entry's tooltip

}  // namespace

MainWindow::MainWindow(Application& app, AppState& state, const PieceStore& store,
                       Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_app(app),
      m_state(state),
      m_store(store),
      m_platform(platform) {
    // Qt deletes the window itself once a close is accepted, so nobody else may delete it, and
    // work that can run later has to hold it by QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The piece a switch leaves is written on the store's own threads; a write that fails is
    // told here, on the window's thread, and its text kept until it is written.
    m_store.WriteBehind([window = QPointer<MainWindow>(this)] {
        // Queued on the application object and not on the window, because the window may be gone
        // between the failed write and this call. The QPointer is tested inside the queued part,
        // on the thread where the window is destroyed, so the test and the use cannot be split by
        // its end.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window] {
                if (window) window->ShowWriteFailure();
            },
            Qt::QueuedConnection);
    });
    // The order is fixed: Load sets lists, labels and the status line that Build creates.
    Build();
    Load();
}

// An empty pointer means there is no failure left to tell, and the call ends quietly. The
// exception is thrown again just to reach it as a std::exception, whose text ReportFailure can
// turn into a message.
void MainWindow::ShowWriteFailure() {
    std::exception_ptr failure = m_store.TakeFailure();
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        ReportFailure(
            "Кусок не записан в свой файл. Его текст остаётся в памяти программы и "
            "будет записан снова при следующем переключении куска или перед созданием "
            "словаря.",
            e);
    }
}

// std::exchange empties m_undo at once and gives the copies to the job, so the destructor finds
// nothing left to drop. After this call the build can no longer be taken back, so callers come
// here once that is settled.
void MainWindow::DropUndoBehind() {
    // Removing the kept copies frees the old piece files' blocks, which waits for the disk when
    // they were written just before (about 0.1 s for 129 pieces): the window need not wait.
    m_store.Behind([undo = std::exchange(m_undo, {})]() mutable { DropUndo(undo); });
}

// Waits for the piece writes handed over earlier and turns a failure into a message. `what` names
// the larger action that does not take place, so on false the caller has nothing to do but stop.
bool MainWindow::PiecesWritten(const QString& what) {
    try {
        m_store.Flush();
        return true;
    } catch (const std::exception& e) {
        ReportFailure(what, e);
        return false;
    }
}

// Covers a close that did not go through DropUndoBehind, such as one in closeEvent; after
// DropUndoBehind m_undo is empty here.
MainWindow::~MainWindow() {
    DropUndo(m_undo);
}

// The order name, start marker, end marker is relied on elsewhere: the object names in Build, the
// texts kept in m_marking.boxes and the click handling in eventFilter all go by these indexes. The
// three boxes must exist before the first call.
std::array<BoxEdit*, 3> MainWindow::Boxes() const {
    return {m_nameBox, m_startMarkerBox, m_endMarkerBox};
}

// The namespace has to be written out: inside the class the plain name finds this member, which
// hides the free function.
int MainWindow::Twips(int twips) const {
    return dravik::Twips(this, twips);
}

// Controls are made in the order their users need them. StartSuggestion wants the suggestion
// button and the popup menu, and StartLiveCount comes last because it connects the view, the type
// list, the marking cards and the status strip.
void MainWindow::Build() {
    setWindowTitle("Dravik");
    setWindowIcon(QIcon(":/dravik/dravik.png"));
    resize(Twips(7320), Twips(7455));
    Paint(this, kWindowColor);

    // This layout has no margins so that the title strip and the status strip reach the window's
    // edges; the inner body layout has margins of its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The window is frameless, so this strip does the work of a title bar: the caption serves for
    // dragging, and the two labels at the right are made clickable further down.
    m_titleStrip = new QWidget(this);
    Paint(m_titleStrip, kTealColor, Qt::white);
    m_titleStrip->setCursor(Qt::SizeAllCursor);
    auto* title = new QHBoxLayout(m_titleStrip);
    title->setContentsMargins(6, 2, 6, 2);
    m_titleCaption = new ElidedLabel("Кликните по окну для вставки файла", m_titleStrip);
    Paint(m_titleCaption, kTealColor, Qt::white);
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

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 4, 6, 4);
    body->setSpacing(3);
    outer->addLayout(body, 1);

    m_nameCaption = new ElidedLabel("Название словаря:", this);
    m_nameCaption->setAlignment(Qt::AlignCenter);
    body->addWidget(m_nameCaption);
    m_nameBox = new BoxEdit(2, this);
    m_startMarkerBox = new MarkerBox(this);
    m_endMarkerBox = new MarkerBox(this);
    const char* const boxNames[] = {"nameBox", "startMarkerBox", "endMarkerBox"};
    for (int i = 0; i < 3; ++i) {
        Boxes()[i]->setToolTip("Признак начала статьи");
        Boxes()[i]->setObjectName(boxNames[i]);
        // A scrolling text control gets its mouse events on the viewport, so the filter sits
        // there; on the box itself it would miss the click that takes the selection.
        Boxes()[i]->viewport()->installEventFilter(this);
        connect(Boxes()[i], &BoxEdit::Changed, this, &MainWindow::BoxChanged);
    }
    m_startMarkerBox->SetCaption("Признак начала статьи");
    m_endMarkerBox->SetCaption("Признак начала статьи");
    body->addWidget(m_nameBox);
    m_markerHint = new QLabel("Выделите уникальные признаки начала и конца словарных статей", this);
    m_markerHint->setWordWrap(true);
    m_markerHint->setAlignment(Qt::AlignCenter);
    m_markerHint->setToolTip("Справка");
    m_markerHint->setCursor(Qt::WhatsThisCursor);
    body->addWidget(m_markerHint);
    auto* markers = new QHBoxLayout;
    m_newLineCheck = new QCheckBox(this);
    m_newLineCheck->setToolTip("Статья с новой строки");
    connect(m_newLineCheck, &QCheckBox::toggled, this, &MainWindow::CheckToggled);
    markers->addWidget(m_newLineCheck);
    markers->addWidget(m_startMarkerBox, 1);
    markers->addWidget(m_endMarkerBox, 1);
    m_suggestButton = new QPushButton(kSuggestCaption, this);
    m_suggestButton->setObjectName("suggestButton");
    markers->addWidget(m_suggestButton);
    body->addLayout(markers);

    auto* viewRow = new QHBoxLayout;
    m_sourceView = new SourceView(this);
    m_viewText = std::make_unique<SourceViewText>(*m_sourceView);
    // Both are watched because keys arrive at the editor and mouse events at its viewport;
    // eventFilter tells them apart by the watched object.
    m_sourceView->installEventFilter(this);
    m_sourceView->viewport()->installEventFilter(this);
    m_pieceList = new QListWidget(this);
    m_pieceList->setFixedWidth(Twips(7095 - 6500) + 24);
    m_pieceList->hide();
    connect(m_pieceList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SwitchToPiece(m_pieceList->row(item)); });
    // Moved to by the keyboard, an entry is switched to as by a click.
    connect(m_pieceList, &QListWidget::currentRowChanged, this, [this](int row) {
        // The comparison keeps ShowPieceEntry from starting another switch: with CurPiece 3 it
        // selects row 2, which equals 3 - 1 and is passed over. Row -1, reported when the list is
        // cleared or nothing is selected, is passed over too.
        if (row >= 0 && row != m_state.CurPiece - 1) SwitchToPiece(row);
    });
    viewRow->addWidget(m_sourceView, 1);
    m_cardView = new CardView(this);  // the review as cards, in the view's place
    m_cardView->hide();
    viewRow->addWidget(m_cardView, 1);
    m_markingCards = new MarkingCards(this);
    m_markingCards->setMaximumWidth(Twips(4800));
    viewRow->addWidget(m_markingCards, 1);
    viewRow->setStretchFactor(m_sourceView, 2);  // the pane takes a third at most
    viewRow->addWidget(m_pieceList);
    body->addLayout(viewRow, 1);

    m_outputTypeCaption = new ElidedLabel("Выберите тип создаваемого словаря:", this);
    body->addWidget(m_outputTypeCaption);
    m_outputTypeList = new QComboBox(this);
    // An entry's place in the list identifies its output, since OutputId::FromEntry and Entry
    // translate between the two. The exact outputs therefore come first and the Unicode entries
    // after them, here and again in BackToMarking.
    for (const OutputForm& output : Outputs())
        m_outputTypeList->addItem(QString::fromUtf8(output.caption.data(),
                                                    static_cast<qsizetype>(output.caption.size())));
    AddUnicodeEntries(m_outputTypeList);
    // While marking the list's entry is the chosen output; in review it holds other things (the
    // heading formats of a Bible-program build).
    connect(m_outputTypeList, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (m_mode != Mode::Marking) return;
        if (const std::optional<OutputId> id = OutputId::FromEntry(entry)) m_output = *id;
    });
    auto* options = new UnicodeOptionsMenu(m_outputTypeList, m_platform, this);
    connect(options, &UnicodeOptionsMenu::Changed, this, [this] {
        // The pointer is tested because this menu is connected before StartLiveCount, at the end
        // of Build, makes the counter.
        if (m_liveCount) m_liveCount->Changed();
    });
    // Beside the table of abbreviations: the template of the labels the last build counted.
    auto* saveTemplate = new QAction("Пометы: сохранить шаблон таблицы...", options);
    saveTemplate->setObjectName("SaveAbbreviationsTemplate");
    QAction* before = nullptr;
    const QList<QAction*> entries = options->actions();
    // Looks for the action that follows the abbreviations entry, since insertAction places the new
    // one before a given action. If the entry is missing or is the last, `before` stays null and
    // insertAction appends.
    for (qsizetype k = 0; k + 1 < entries.size(); ++k)
        if (entries[k]->objectName() == "Abbreviations") before = entries[k + 1];
    options->insertAction(before, saveTemplate);
    // Decided each time the menu opens, because the template comes with a build and is dropped by
    // the next build or another source.
    connect(options, &QMenu::aboutToShow, this,
            [this, saveTemplate] { saveTemplate->setEnabled(m_labelTemplate.has_value()); });
    connect(saveTemplate, &QAction::triggered, this, &MainWindow::SaveLabelTemplate);
    body->addWidget(m_outputTypeList);
    auto* buttons = new QHBoxLayout;
    m_removeTagsButton = new QPushButton("&Убить тэги", this);
    m_removeTagsButton->hide();
    connect(m_removeTagsButton, &QPushButton::clicked, this, &MainWindow::RemoveTagsClicked);
    m_buildButton = new QPushButton(kBuildCaption, this);
    m_buildButton->setDefault(true);
    // BoxChanged enables it once the view, the caption and the three boxes have text.
    m_buildButton->setEnabled(false);
    m_buildButton->setIconSize(QSize(24, 24));
    connect(m_buildButton, &QPushButton::clicked, this, &MainWindow::ClickBuildButton);
    buttons->addWidget(m_removeTagsButton);
    m_backButton = new QPushButton(kBackCaption, this);
    m_backButton->setToolTip("Вернуться к разметке; созданные файлы удаляются");
    m_backButton->setIcon(QIcon(":/dravik/back.png"));
    m_backButton->setIconSize(QSize(24, 24));
    m_backButton->hide();
    connect(m_backButton, &QPushButton::clicked, this, &MainWindow::BackToMarking);
    buttons->addStretch(1);
    m_textSwitch = new QPushButton("Текст", this);
    m_textSwitch->setObjectName("textSwitch");
    m_textSwitch->setCheckable(true);
    m_textSwitch->setToolTip("Показать созданный файл текстом, а не карточками");
    m_textSwitch->hide();
    // The checked state means text, the unchecked state cards. The slot also runs when code
    // changes the state, but not when code sets the state the button already has.
    connect(m_textSwitch, &QPushButton::toggled, this, &MainWindow::SwitchText);
    buttons->addWidget(m_textSwitch);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_buildButton);
    body->addLayout(buttons);

    // The status line is also the progress bar: its width is the window's times the fraction.
    m_statusStrip = new QWidget(this);
    m_statusStrip->setFixedHeight(QFontMetrics(font()).height() + 6);
    // The line is put on the strip without a layout, because a layout would overrule the width
    // that ShowProgress gives it.
    m_statusLine = new StatusLine(m_statusStrip);
    outer->addWidget(m_statusStrip);

    m_popupMenu = new QMenu("PopUp", this);
    // In these captions the part after the tab is only displayed. The keys themselves are handled
    // in KeyDown and keyPressEvent, so a changed key has to be changed in both places.
    m_startMarkerAction =
        m_popupMenu->addAction("&Начало статьи\tF5", this, &MainWindow::TakeStartMarker);
    m_endMarkerAction =
        m_popupMenu->addAction("&Конец статьи\tF6", this, &MainWindow::TakeEndMarker);
    m_nameAction = m_popupMenu->addAction("&Заголовок\tF7", this, &MainWindow::TakeName);
    // Called here, between the marker entries and the separator, because it adds its own entry to
    // the popup menu, which should stand in this group.
    StartSuggestion();
    m_popupMenu->addSeparator();
    m_bibleLinkAction =
        m_popupMenu->addAction("&Библейская ссылка", this, &MainWindow::MakeBibleLink);
    m_deleteAction = m_popupMenu->addAction("&Удалить", this, &MainWindow::DeleteSelection);
    m_replaceAction =
        m_popupMenu->addAction("&Заменить...\tF3", this, &MainWindow::OpenReplaceDialog);
    m_popupMenu->addSeparator();
    m_openAction = m_popupMenu->addAction("&Открыть...\tCtrl+O", this, &MainWindow::OpenClicked);
    m_recentMenu = m_popupMenu->addMenu("&Недавние файлы");
    m_recentMenu->setObjectName("recentMenu");
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);

    new WindowDrag(this, m_titleCaption);
    // The size of the first start is the least; the window grows from its edges and its grip.
    m_geometry = new WindowGeometry(this, "MainWindow");
    m_geometry->AddSizeGrip(m_statusStrip);
    m_geometry->AddTitle(m_titleCaption);
    m_encodingMenu =
        AddEncodingMenu(m_titleCaption, [this](const std::string& e) { m_app.ReloadSource(e); });
    // The caption's menu opens another source too, at any time of marking.
    m_encodingMenu->addSeparator();
    m_encodingMenu->addAction(m_openAction);
    m_encodingMenu->addMenu(m_recentMenu);
    connect(m_encodingMenu, &QMenu::aboutToShow, this, [this] {
        m_openAction->setEnabled(!InReview());
        m_recentMenu->setEnabled(!InReview());
    });
    auto* drop = new FileDrop(this, [this](const QString& path) { OpenFile(path); });
    // The text controls are watched one by one, because an editor takes a drop on its own viewport
    // before the window would see it.
    drop->Watch(m_sourceView->viewport());
    for (BoxEdit* box : Boxes()) drop->Watch(box->viewport());
    drop->Watch(m_pieceList->viewport());
    OnClick(m_statusLine, [this] { ClickStatusLine(); });
    OnClick(m_helpLabel, [this] { OpenHelp(true); });
    OnClick(m_exitLabel, [this] {
        // Both questions come before the undo copies are given up: if the user stays, or the index
        // cannot be written, the review is still open and "Назад" still needs the copies.
        if (!MayLeave() || !LeaveReview()) return;
        DropUndoBehind();  // the build stays as it is
        // Queued so that closing begins after the click on this label has been handled to its end.
        QMetaObject::invokeMethod(
            &m_app, [a = &m_app] { a->CloseAll(); }, Qt::QueuedConnection);
    });
    OnClick(
        m_markerHint, [this] { OpenHelp(false); }, true);
    StartLiveCount();
}

// Supplies the counter with its gathering function and connects what can change the count. The
// function runs on the window's thread and returns copies, as the counting itself goes on
// elsewhere.
void MainWindow::StartLiveCount() {
    auto gather = [this]() -> std::optional<LiveCount::Input> {
        // The name may still be empty here, unlike for a build, which BoxChanged allows with all
        // three boxes filled. The mode is tested because the view holds a build's output in
        // review.
        if (m_mode != Mode::Marking || m_startMarkerBox->Text().empty() ||
            m_endMarkerBox->Text().empty() || m_sourceView->IsEmpty())
            return std::nullopt;
        try {
            LiveCount::Input input{Request(), ViewText(), m_output, {}};
            if (m_output.IsUnicode()) input.unicode = WindowUnicodeInputs(m_output, input.request);
            return input;
        } catch (const EncodingError&) {
            return std::nullopt;  // the build will say so
        }
    };
    // The count has a scratch file of its own, apart from "tzs" of the suggestion and "tzk" of the
    // build's check, so that work that overlaps does not write into another's file.
    m_liveCount =
        new LiveCount(m_statusStrip, m_statusLine, m_store, m_store.Folder() / "tzc", gather, this);
    // The name box is left out, since the markers decide where articles are. The new-line check
    // needs no connection: it acts through the start marker, which CheckToggled rewrites.
    for (BoxEdit* box : {m_startMarkerBox, m_endMarkerBox})
        connect(box, &BoxEdit::Changed, m_liveCount, &LiveCount::Changed);
    connect(m_outputTypeList, &QComboBox::currentIndexChanged, m_liveCount, &LiveCount::Changed);
    connect(m_sourceView, &SourceView::textChanged, m_liveCount, &LiveCount::Changed);
    connect(m_liveCount, &LiveCount::Counted, this, &MainWindow::ShowPieceHeadings);
    connect(m_liveCount, &LiveCount::Clicked, this, &MainWindow::CountClicked);
    connect(m_liveCount, &LiveCount::Counted, m_markingCards, &MarkingCards::ShowCount);
}

// Gathers much the same input as the live count, but does not ask for markers, as those are what
// is to be found. Accepted markers come back through `take`, which fills the boxes as if the user
// had.
void MainWindow::StartSuggestion() {
    auto gather = [this]() -> std::optional<MarkerSuggestion::Input> {
        if (m_mode != Mode::Marking || m_sourceView->IsEmpty()) return std::nullopt;
        // A source counts as split from two entries on: with five entries 5 is passed, with one or
        // none 0.
        const int entries = m_pieceList->count();
        MarkerSuggestion::Input input{ViewText(),
                                      m_sourceView->SelStart(),
                                      m_sourceView->SelLength(),
                                      entries > 1 ? entries : 0,
                                      m_state.CurPiece,
                                      std::nullopt,
                                      std::nullopt};
        try {
            input.request = Request();
            if (m_output.IsUnicode()) input.unicode = WindowUnicodeInputs(m_output, *input.request);
        } catch (const EncodingError&) {
            // counted for the first output type; the build will say what is wrong
        }
        return input;
    };
    auto take = [this](const std::string& start, const std::string& end) {
        m_startMarkerBox->SetText(start);
        // Unchecking runs CheckToggled, which removes line ends; this marker has none and passes
        // through unchanged. A marker that has one leaves the check as it stands, because checking
        // it here would put a second line end in front.
        if (start.find("\r\n") == std::string::npos) m_newLineCheck->setChecked(false);
        m_endMarkerBox->SetText(end);
    };
    m_suggestion = new MarkerSuggestion(m_suggestButton, m_store, m_store.Folder() / "tzs", gather,
                                        take, this);
    m_popupMenu->addAction(kSuggestCaption, m_suggestion, &MarkerSuggestion::Suggest);
}

void MainWindow::Load() {
    m_outputTypeList->setCurrentIndex(0);
    m_buildButton->setIcon(windowIcon());
    m_statusLine->setText(Q(StatusText(Settings::PopupButton())));
    // Full width means full progress, the same state that ShowProgress(1) gives after a build.
    m_statusLine->setGeometry(0, 0, width(), m_statusStrip->height());
    m_state.CurPiece = 1;
    // A place kept from an earlier run wins. Without one the window is centred in the part of the
    // screen that panels leave free.
    if (m_geometry->Restore()) return;
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// The status line's width depends on the window's, so the last fraction is applied again: at 0.5 a
// window widened from 500 to 800 pixels needs a line of 400 and not 250.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowProgress(m_progress);
}

// The entries are passed on exactly as shown, leading mark included. SwitchToPiece reads the '*'
// from the same text, so the list's texts are data and must not be altered for display.
std::vector<std::string> MainWindow::PieceEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_pieceList->count(); ++i)
        entries.push_back(m_pieceList->item(i)->text().toStdString());
    return entries;
}

// Puts a loaded source into the window. The change flag is cleared after the new text is in, and
// RestoreMarking comes after the title from the source, so a name kept from an earlier build
// replaces it.
void MainWindow::ApplyLoaded(const LoadedSource& loaded) {
    m_labelTemplate.reset();  // the labels were of another source
    m_sourceView->SetText(loaded.viewText);
    // Clearing the list reports row -1, which the row handler passes over, so no piece is switched
    // while the entries are exchanged.
    m_pieceList->clear();
    for (const std::string& e : loaded.entries) m_pieceList->addItem(Q(e));
    m_pieceList->setVisible(loaded.split);
    if (loaded.title) m_nameBox->SetText(*loaded.title);
    m_titleCaption->setText(Q(loaded.caption));
    m_convertedAtLoad = loaded.convertedAtLoad;
    m_changed = false;
    // Kept for later: StartBuildClicked hands these lines to the build in its order.
    m_loadCheck = LoadCheckLines(loaded);
    m_sourceView->SetSelStart(0);
    ShowPieceEntry();
    MarkEncoding(m_encodingMenu, loaded.encoding);
    // Without a source name there is no path by which a record could be found or noted.
    if (m_state.SrcName.empty()) return;
    RestoreMarking();
    SourceRecords::Opened(SourcePath());
}

QString MainWindow::SourcePath() const {
    return Q((m_state.SrcFolder / m_state.SrcName).string());
}

// Fills in the marking last used for this file. A file that was opened before but not built has a
// record without a marking, and the boxes are then left alone.
void MainWindow::RestoreMarking() {
    const std::optional<SourceRecord> r = SourceRecords::Find(SourcePath());
    if (!r || !r->built) return;
    m_nameBox->SetText(r->name);
    {
        const QSignalBlocker quiet(m_newLineCheck);  // the marker below holds its line end
        m_newLineCheck->setChecked(r->newLine);
    }
    m_startMarkerBox->SetText(r->startMarker);
    m_endMarkerBox->SetText(r->endMarker);
    // A kept number that names no output leaves the list's choice as it is. Otherwise the index
    // change sets m_output too, through the handler connected in Build.
    if (const std::optional<OutputId> kept = OutputId::FromEntry(r->outputType))
        m_outputTypeList->setCurrentIndex(kept->Entry());
}

// StartBuildClicked calls this before the build runs, so the marking of a build that fails is
// remembered as well. The check is stored beside the start marker, which already contains its line
// end.
void MainWindow::RememberMarking() {
    if (m_state.SrcName.empty()) return;
    SourceRecord r;
    r.path = SourcePath();
    r.name = m_nameBox->Text();
    r.startMarker = m_startMarkerBox->Text();
    r.endMarker = m_endMarkerBox->Text();
    r.newLine = m_newLineCheck->isChecked();
    r.outputType = m_output.Entry();
    SourceRecords::Built(std::move(r));
}

// Also true after a build that found no articles, since ApplyNoArticles sets the same mode.
bool MainWindow::InReview() const {
    return m_mode != Mode::Marking;
}

bool MainWindow::MayLeaveSource() {
    if (!UnsavedChanges()) return true;
    return m_platform.AskYesNo(this, "Dravik",
                               "Текст в окне изменён, и этих изменений нет ни в одном файле. "
                               "Открыть другой файл без них?");
}

void MainWindow::OpenClicked() {
    // OpenFile makes the same test; it is made here first so that no file is picked in vain.
    if (InReview()) {
        m_statusLine->Notice("Другой файл открывается при разметке: сначала «Назад»");
        return;
    }
    const QString path = m_platform.PickFile("Выберите файл будущего словаря",
                                             "Файлы с расширением .htm|*.htm|Все файлы|*.*");
    if (!path.isEmpty()) OpenFile(path);
}

void MainWindow::OpenFile(const QString& path) {
    // Tested again because dropped files and the recent files' menu come here without passing
    // through OpenClicked.
    if (InReview()) {
        m_statusLine->Notice("Другой файл открывается при разметке: сначала «Назад»");
        return;
    }
    if (!MayLeaveSource()) return;
    m_app.OpenAnother(path);
}

void MainWindow::FillRecentMenu() {
    m_recentMenu->clear();
    const QString current =
        m_state.SrcName.empty() ? QString() : SourceRecords::FullPath(SourcePath());
    int n = 0;
    // One more path than is shown is asked for, because the open source is left out. Of nine paths
    // with the current one among them eight remain; if it is not among them, the ninth is passed
    // over.
    for (const QString& path : SourceRecords::Recent(kRecentShown + 1)) {
        if (path == current || n == kRecentShown) continue;
        ++n;
        QString text = QDir::toNativeSeparators(path);
        // A menu takes a single '&' as the mark of an access key, so a folder named A&B has to be
        // written A&&B to be shown right.
        text.replace('&', "&&");
        m_recentMenu->addAction(QString("&%1 %2").arg(n).arg(text), this,
                                [this, path] { OpenFile(path); });
    }
    if (n == 0) m_recentMenu->addAction("(нет)")->setEnabled(false);
}

void MainWindow::MoveOnScreen(const QPoint& where) {
    // The point may lie on no screen at all, for example after a monitor was removed. Then the
    // window's own screen is used, and without that the window is simply moved.
    const QScreen* s = QGuiApplication::screenAt(where);
    if (!s) s = screen();
    if (!s) {
        move(where);
        return;
    }
    const QRect fitted = FitOnScreen(QRect(where, size()), minimumSize(), s->availableGeometry());
    resize(fitted.size());
    move(fitted.topLeft());
}

// Puts the first and last heading of each piece into its entry's tooltip. This needs one record
// for each entry; if the numbers differ, the tooltips are emptied. BoxChanged uses that by passing
// an empty count to clear old headings.
void MainWindow::ShowPieceHeadings(const ArticleCount& count) {
    const bool each = static_cast<int>(count.pieces.size()) == m_pieceList->count();
    auto heading = [](const std::string& cp1251) {
        // Headings arrive in Windows-1251 and may run over several lines; simplified() turns line
        // breaks and runs of spaces into single spaces, so each heading stays on its own line of
        // the tooltip.
        QString h = Q(Cp1251ToUtf8(cp1251)).simplified();
        // The ellipsis counts towards the limit: a heading of 75 characters becomes its first 59
        // and the ellipsis, 60 together.
        if (h.size() > kPieceHeadingShown) h = h.left(kPieceHeadingShown - 1) + "…";
        return "«" + h + "»";
    };
    for (int i = 0; i < m_pieceList->count(); ++i) {
        QString tip;
        if (each) {
            const PieceHeadings& p = count.pieces[static_cast<size_t>(i)];
            tip = p.headings == 0
                      ? QString("Статей нет")
                      : "Первая статья: " + heading(p.first) + "\nПоследняя: " + heading(p.last);
        }
        // Plain text, never read as rich text: a heading may hold tags.
        m_pieceList->item(i)->setToolTip(
            tip.isEmpty() ? tip : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
    }
}

void MainWindow::CountClicked() {
    // The label's text may be cut to its room, while its tooltip tells the count in full. An empty
    // tooltip means there is nothing to tell.
    const QString details = m_liveCount->Label()->toolTip();
    if (!details.isEmpty()) m_platform.Message(this, QMessageBox::Information, "Статьи", details);
}

// Pieces are numbered from 1 and rows from 0, so piece 3 is row 2; a number outside the list
// selects nothing. Callers set CurPiece first, as the selection follows it and not the other way
// round.
void MainWindow::ShowPieceEntry() {
    if (m_pieceList->count() == 0) return;
    const int row = m_state.CurPiece - 1;
    m_pieceList->setCurrentRow(row >= 0 && row < m_pieceList->count() ? row : -1);
}

// The flag is raised here but not lowered, so a replace that changed nothing does not hide an
// earlier edit.
void MainWindow::TextReplaced(bool changed) {
    if (changed) m_changed = true;
    ShowPieceEntry();
}

// Gives Windows-1251 bytes. A character with no place in that encoding makes this throw
// EncodingError, which is why the build and the save fetch the text before they touch any file.
std::string MainWindow::ViewText() {
    return m_sourceView->Text();
}

ReplaceView& MainWindow::TextView() {
    // A replace may give the view a whole new text, which counts as no edit of its own: an
    // edit made before it stays counted here.
    if (m_sourceView->Edited()) m_changed = true;
    return *m_viewText;
}

PieceWalk MainWindow::Pieces() {
    return {m_store, m_state, m_pieceList->count(), Settings::PopupButton()};
}

void MainWindow::ReportFailure(const QString& what, const std::exception& e) {
    const std::string source =
        m_state.SrcName.empty() ? std::string() : (m_state.SrcFolder / m_state.SrcName).string();
    m_platform.Message(this, QMessageBox::Critical, "Dravik",
                       what + "\n" + Q(FailureText(e, source)));
}

void MainWindow::OpenReplaceDialog() {
    // Made at first use and then kept, so a later opening finds the same dialog.
    if (!m_replaceDialog) m_replaceDialog = new ReplaceDialog(*this, *this);
    m_replaceDialog->Open();
}

// ---- markers and the popup menu

void MainWindow::NoteTaken(const QString& what, const std::string& taken) {
    // Cut to the room left of the article count, which covers the rest of the line.
    const QLabel* count = m_liveCount->Label();
    // Room left for the note: with the count label at x = 300 and a left margin of 4 it is 300 - 4
    // - 8 = 288 pixels. If the label is hidden, the strip's whole width stands in place of its x.
    const int room = (count->isVisible() ? count->x() : m_statusStrip->width()) -
                     m_statusLine->contentsMargins().left() - 8;
    const QFontMetrics fm(m_statusLine->font());
    const QString head = what + ": «";
    // The head and the closing quote are subtracted first, so the marker alone is shortened. The
    // lower bound, the width of "ww…", keeps a little of it visible even when hardly any room is
    // left.
    const QString marker = fm.elidedText(
        MarkerBox::Marked(taken), Qt::ElideRight,
        std::max(fm.horizontalAdvance("ww…"), room - fm.horizontalAdvance(head + "»")));
    m_statusLine->Notice(head + marker + "»");
}

// Reached from the popup menu, from F5 and from a click in the start marker's box. Without a
// selection the box keeps its text, and just the check is brought into line with it.
void MainWindow::TakeStartMarker() {
    if (m_sourceView->SelLength() > 0) {
        m_startMarkerBox->SetText(m_sourceView->SelectedText());
        NoteTaken("Признак начала статьи", m_startMarkerBox->Text());
    }
    // A marker without a line end contradicts the check, so it is taken off. One that has a line
    // end leaves it alone, because checking it would run CheckToggled and add a second.
    if (m_startMarkerBox->Text().find("\r\n") == std::string::npos)
        m_newLineCheck->setChecked(false);
}

void MainWindow::TakeEndMarker() {
    if (m_sourceView->SelLength() > 0) {
        m_endMarkerBox->SetText(m_sourceView->SelectedText());
        NoteTaken("Признак конца заголовка", m_endMarkerBox->Text());
    }
}

// A name needs at least two selected characters, while a marker may be a single one.
void MainWindow::TakeName() {
    if (m_sourceView->SelLength() >= 2) {
        m_nameBox->SetText(m_sourceView->SelectedText());
        NoteTaken("Название словаря", m_nameBox->Text());
    }
}

// The check reaches the build through the start marker alone; Request does not pass it on.
// Checking puts one line end in front, while unchecking removes each one in the marker, so
// "\r\n<b>\r\n" becomes "<b>".
void MainWindow::CheckToggled(bool checked) {
    if (checked)
        m_startMarkerBox->SetText("\r\n" + m_startMarkerBox->Text());
    else
        m_startMarkerBox->SetText(ReplaceAll(m_startMarkerBox->Text(), "\r\n", ""));
}

// When BibleLink returns nothing for the selection, the text stays untouched.
void MainWindow::MakeBibleLink() {
    if (auto link = BibleLink(m_sourceView->SelectedText())) m_sourceView->ReplaceSelection(*link);
}

void MainWindow::DeleteSelection() {
    m_sourceView->ReplaceSelection("");
}

// The number of the mouse button that opens the menu is read from the status line's resting text,
// the text beneath a passing notice. The standing text from StatusText therefore has to be put
// back whenever marking resumes, or the menu would no longer open.
bool MainWindow::PopupAllowed(int button) const {
    return m_mode == Mode::Marking &&
           ReadNumber(m_statusLine->RestingText().toStdString()) == button &&
           m_sourceView->SelLength() > 0;
}

void MainWindow::ShowPopup(int button) {
    if (PopupAllowed(button)) m_popupMenu->popup(QCursor::pos());
}

// Decides whether a build can be started. It is called when a box changes and not when the view
// does, so BackToMarking calls it itself after putting the view back.
void MainWindow::BoxChanged() {
    bool enable = !m_sourceView->IsEmpty() && !m_titleCaption->text().isEmpty();
    for (int i = 0; enable && i < 3; ++i) enable = !Boxes()[i]->Text().empty();
    m_buildButton->setEnabled(enable);
    // Without both markers there is no count: the pieces' headings of an earlier one go too.
    if (m_startMarkerBox->Text().empty() || m_endMarkerBox->Text().empty()) ShowPieceHeadings({});
}

// ---- status line, help, pieces

void MainWindow::ClickStatusLine() {
    m_statusLine->EndNotice();  // the popup button it stood over is switched
    SwitchPopupButton(m_statusLine, true);
}

void MainWindow::OpenHelp(bool reportFailure) {
    OpenHelpFile(m_platform, this, reportFailure);
}

namespace {

// Whether piece `k`'s file can be read and holds `text`.
bool StillHolds(const PieceStore& store, int k, const std::string& text) {
    try {
        return store.LoadPiece(k) == text;
    } catch (const std::exception&) {
        // An unreadable file counts as not holding the text, so SwitchToPiece hands the piece over
        // to be written again instead of relying on the file.
        return false;
    }
}

}  // namespace

void MainWindow::SwitchToPiece(int row) {
    QListWidgetItem* item = m_pieceList->item(row);
    // An entry without the leading '*' cannot be switched to; control falls through to
    // ShowPieceEntry, which moves the selection back to the shown piece.
    if (item && item->text().startsWith('*')) {
        try {
            // The shown piece is written back unless it is still the text its file holds: put
            // there by the last switch and unchanged since, while the file holds the bytes it
            // was given from (or waits to be written with them). Writing it is handed to the
            // store's threads: the write was most of a switch's worst times (a rename over a
            // file waits for the disk, up to seconds on a busy machine).
            ShownPiece shown = std::exchange(m_shownPiece, {});
            // The record of the shown piece has just been emptied, so if a step below throws, the
            // next switch finds no match and writes the piece back rather than relying on an old
            // record.
            const int cur = m_state.CurPiece;
            if (shown.piece == cur && shown.revision == m_sourceView->Revision() &&
                StillHolds(m_store, cur, shown.text))
                m_store.EnsureFolder();  // the checks of the folder that a save makes
            else
                m_store.HandOver(cur, ViewText());
            // Loaded before the view or CurPiece is touched. If the load throws, the view still
            // shows the old piece and CurPiece still names it. Row 2 loads piece 3.
            std::string next = m_store.LoadPiece(row + 1);
            // Has to be read before SetText, because the text put in there counts as unedited.
            if (m_sourceView->Edited()) m_changed = true;  // the edit went to the piece
            m_sourceView->SetText(next);
            m_state.CurPiece = static_cast<int16_t>(row + 1);
            // The revision is taken after SetText, so it stands for the text as loaded; a later
            // edit changes it, and the next switch then writes the piece.
            m_shownPiece = {row + 1, m_sourceView->Revision(), std::move(next)};
        } catch (const std::exception& e) {
            ReportFailure("Кусок не переключён.", e);
        }
    }
    // An entry that was not switched to does not stay selected either.
    ShowPieceEntry();
}

// ---- the build

void MainWindow::SetStatus(const std::string& text) {
    m_statusLine->SetStatus(text);
}

void MainWindow::ShowProgress(double fraction) {
    // Kept so that resizeEvent can work out the line's width again.
    m_progress = fraction;
    m_statusLine->ShowProgress(fraction, width());
}

std::string MainWindow::TimeOfDay() {
    return m_platform.TimeOfDay().toStdString();
}

void MainWindow::Busy(bool busy) {
    m_sourceView->SetBackground(palette().color(busy ? QPalette::Light : QPalette::Base));
    // Painted at once with repaint(), because the build runs on this thread and a mere request to
    // paint would wait until it is over.
    m_sourceView->repaint();
}

bool MainWindow::OverwriteChangedSource(const std::filesystem::path& path) {
    QGuiApplication::restoreOverrideCursor();
    const bool yes = m_platform.AskYesNo(
        this, "Dravik",
        Q("Исходный файл " + path.string() +
          " изменён другой программой после того, как был открыт. Записать поверх него?"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return yes;
}

void MainWindow::ClickBuildButton() {
    if (m_mode == Mode::Marking)
        StartBuildClicked();
    else
        SaveClicked();
}

// Used by the build, the live count and the suggestion alike, so that they work from the same
// markers, entries and output. A Unicode output travels beside the request, not in it.
BuildRequest MainWindow::Request() const {
    BuildInputs inputs;
    inputs.name = m_nameBox->Text();
    inputs.startMarker = m_startMarkerBox->Text();
    inputs.endMarker = m_endMarkerBox->Text();
    // The Unicode road takes the rest.
    inputs.outputType = m_output.IsUnicode() ? Table : m_output.Row();
    inputs.pieceEntries = PieceEntries();
    BuildRequest request = MakeBuildRequest(m_state, inputs);
    // The pieces are worked on every processor; the status line and the progress still follow
    // them in order, on this thread.
    request.jobs = 0;
    return request;
}

// The text is fetched and the pieces are written before anything in the window changes, so either
// early return leaves marking as it was. RunBuild then works on this thread and reports back
// through the window's own status and progress methods.
void MainWindow::StartBuildClicked() {
    BuildRequest request = Request();
    std::string view;
    try {
        view = ViewText();
    } catch (const EncodingError& e) {
        ReportFailure("В тексте есть символ, которого нет в кодировке Windows-1251.", e);
        return;
    }
    // The build reads, renames and keeps copies of the piece files: they are written first.
    if (!PiecesWritten("Словарь не создан.")) return;
    RememberMarking();
    m_liveCount->Stop();  // the build's own texts take the status strip
    m_markingCards->hide();
    // What BackToMarking restores. The view's place is left empty for now: ApplyReview fills it
    // when it takes the marking's text out, and an empty place later means that the text never
    // left the view.
    m_marking = {std::nullopt,
                 m_changed,
                 m_sourceView->SelStart(),
                 m_state.CurPiece,
                 {m_nameBox->Text(), m_startMarkerBox->Text(), m_endMarkerBox->Text()},
                 m_output,
                 m_pieceList->isVisible(),
                 m_titleCaption->text()};
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool unicode = m_output.IsUnicode();
    BuildOrder order;
    order.output = m_output;
    // A copy, because the order is moved into the build while the request is still needed
    // afterwards for the cards, the save and the way back.
    order.request = request;
    if (unicode) order.unicode = UnicodeInputsOf(m_output, request, UnicodeOptions::Load().values);
    order.convertedAtLoad = m_convertedAtLoad;
    order.checkScratch = m_state.WinDir / "tzk";
    order.loadCheck = m_loadCheck;
    BuildOutcome outcome;
    // Dropped before the build, so that after a failed one the menu does not offer the labels of
    // an earlier build.
    m_labelTemplate.reset();
    try {
        outcome = RunBuild(std::move(order), std::move(view), m_store, *this);
    } catch (const std::exception& e) {
        // The mode is still marking, so what was changed for the build is put back: the view's
        // colour, the cursor, the status text that PopupAllowed reads, and the count that Stop had
        // hidden.
        Busy(false);
        QGuiApplication::restoreOverrideCursor();
        SetStatus(StatusText(Settings::PopupButton()));
        ShowProgress(1);
        ReportFailure("Словарь не создан.", e);
        m_liveCount->Changed();
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    BuildResult& result = outcome.result;
    m_labelTemplate = std::move(result.labelTemplate);
    m_platform.Message(this, QMessageBox::Information, Q(result.reportTitle),
                       Q(ReportText(result)));
    if (!outcome.check.empty())
        m_platform.Message(this, QMessageBox::Information, "Проверка сборки",
                           Q(CheckText(outcome.check)));
    // Moved to the window before the ways part, since DropUndoBehind and BackToMarking both work
    // on m_undo.
    m_undo = std::move(result.undo);
    if (result.noArticles) {
        // The build wrote only the view into its piece and the scratch file: nothing to take
        // back, so that a piece changed in this review is not put back behind the view's back.
        DropUndoBehind();
        ApplyNoArticles(result);
        m_buildRequest = std::move(request);
        m_buildResult = std::move(result);
        return;
    }
    if (!result.sourceBackup.empty())
        m_platform.Message(this, QMessageBox::Information, "Dravik",
                           Q(SourceKeptMessage(result.sourceBackup)));
    ApplyReview(result);
    // Must be set before ShowReviewCards, which may toggle the switch and so run SwitchText.
    // Without the flag SwitchText would make an exact output's cards from m_buildRequest and
    // m_buildResult, which are filled in further down.
    m_unicodeReview = unicode;
    m_sourceView->setReadOnly(unicode);  // the output as written: nothing of it is saved back
    if (unicode) {
        ShowReviewCards(request.srcFolder, result.outFile);
    } else {  // the text first, where review edits stay possible; the cards a switch away
        // If this toggles the switch, SwitchText(true) just shows the view and makes no cards, so
        // it does not matter that the request and the result are not stored yet.
        m_textSwitch->setChecked(true);
        m_textSwitch->show();
    }
    // What the save needs of the build; the view now holds the text for review.
    result.viewText = {};
    m_buildRequest = std::move(request);
    m_buildResult = std::move(result);
}

void MainWindow::SaveLabelTemplate() {
    // The menu disables its entry when there is no template; this test answers a call that comes
    // all the same.
    if (!m_labelTemplate) {
        m_platform.Message(this, QMessageBox::Information, "Dravik",
                           "Шаблон таблицы сокращений записывается после сборки словаря "
                           "Unicode, проверка которой назвала пометы.");
        return;
    }
    const QString chosen = m_platform.PickSaveFile("Шаблон таблицы сокращений",
                                                   "Таблица сокращений|*.txt|Все файлы|*.*");
    if (chosen.isEmpty()) return;
    try {
        WriteTemplateFile(std::filesystem::path(chosen.toStdString()), m_labelTemplate->labels,
                          m_labelTemplate->guard);
    } catch (const std::exception& e) {
        ReportFailure("Шаблон таблицы сокращений не записан.", e);
        return;
    }
    m_platform.Message(this, QMessageBox::Information, "Dravik",
                       "Шаблон таблицы сокращений записан в " + chosen +
                           " (помет: " + QString::number(m_labelTemplate->labels.size()) +
                           "). Впишите расшифровки и выберите его: «Пометы: таблица "
                           "сокращений...».");
}

// Turns the window from marking to review: marking controls are shut off, the build's texts and
// list entries shown, the marking's text set aside and the output put in its place. BackToMarking
// has to reverse whatever is changed here.
void MainWindow::ApplyReview(const BuildResult& r) {
    for (BoxEdit* box : Boxes()) box->setEnabled(false);
    m_markerHint->setText("");
    m_nameCaption->setEnabled(false);
    m_newLineCheck->setEnabled(false);
    m_suggestion->SetEnabled(false);
    m_buildButton->setIcon(QIcon(":/dravik/save.png"));
    // Set before the type list is refilled: the list's handler stores a choice in m_output while
    // marking, and would otherwise take a heading format for an output type.
    m_mode = Mode::Review;
    m_buildButton->setText(kSaveCaption);
    m_backButton->show();
    m_titleCaption->setText(Q(r.titleCaption));
    ShowProgress(r.progress);
    SetStatus(r.statusText);

    // Without entries of its own the build leaves the output types in the list, and just the
    // selected index is set.
    if (!r.typeListEntries.empty()) {
        m_outputTypeList->clear();
        for (const std::string& e : r.typeListEntries) m_outputTypeList->addItem(Q(e));
    }
    m_outputTypeList->setCurrentIndex(r.typeListIndex);
    m_outputTypeList->setVisible(r.typeListVisible);
    m_outputTypeCaption->setText(Q(r.outputTypeCaption));
    // The view takes the whole row: no piece list beside it.
    if (!r.pieceListVisible || r.viewWidthTwips > 0) m_pieceList->hide();
    if (r.startBoxText) m_startMarkerBox->SetText(*r.startBoxText);
    if (r.endBoxText) m_endMarkerBox->SetText(*r.endBoxText);
    if (r.tagRemovalVisible) m_removeTagsButton->show();

    // The marking's text and its undo history wait for "Назад"; the output starts unchanged.
    m_marking.view = m_sourceView->SetAside();
    m_changed = false;
    // Comes after SetAside, so the output is put into a view from which the marking's text has
    // already been taken, and that text waits untouched.
    m_sourceView->SetText(r.viewText);
    m_state.CurPiece = r.curPiece;
    m_sourceView->SetSelStart(static_cast<size_t>(r.selectionStart));
    ShowPieceEntry();
}

// Unlike ApplyReview this leaves the text, the piece number, m_changed and m_marking.view alone.
// BackToMarking then finds no view to put back and keeps the present one.
void MainWindow::ApplyNoArticles(const BuildResult& r) {
    for (BoxEdit* box : Boxes()) box->setEnabled(false);
    m_markerHint->setText("");
    m_nameCaption->setEnabled(false);
    m_newLineCheck->setEnabled(false);
    // Nothing to save: the button, past its build mode as in every review, is not shown; the
    // pieces stay as they are, the view on the piece it showed, the type list at its choice.
    m_mode = Mode::Review;
    m_buildButton->setText(kSaveCaption);
    m_buildButton->hide();
    m_pieceList->setEnabled(false);
    m_outputTypeList->setEnabled(false);
    m_backButton->show();
    m_sourceView->setReadOnly(true);
    ShowProgress(r.progress);
    SetStatus(std::string(kNoArticlesMessage));
}

// Two sources are needed: Edited() knows of changes since the view last got a whole text, while
// m_changed remembers those that went to other pieces or came from a replace or a tag removal.
bool MainWindow::UnsavedChanges() const {
    return m_changed || m_sourceView->Edited();
}

bool MainWindow::MayLeave() {
    return !UnsavedChanges() ||
           m_platform.AskYesNo(this, "Dravik", "Изменения не сохранены. Выйти без сохранения?");
}

// The deck is made before any control is hidden. If that fails, the text that ApplyReview has put
// into the view simply stays, and the switch is not offered.
void MainWindow::ShowReviewCards(const std::filesystem::path& folder, const std::string& outFile) {
    try {
        m_cardView->SetDeck(OpenReviewCards(m_marking.output, folder, outFile));
    } catch (const std::exception&) {
        return;  // the output stays shown as text
    }
    // This runs SwitchText just when the switch was on, so the view and the cards are hidden and
    // shown here as well.
    m_textSwitch->setChecked(false);
    m_textSwitch->show();
    m_sourceView->hide();
    m_cardView->show();
}

// Cards of a Unicode output were made once by ShowReviewCards and are merely shown again, as that
// text is read-only. An exact output's cards are made anew at each switch, because its text may
// have been edited in between.
void MainWindow::SwitchText(bool text) {
    if (!text && !m_unicodeReview) {
        // An exact road's cards are made from the view as it stands, edits and all.
        try {
            m_cardView->SetDeck(ExactReviewCards(m_buildRequest.outputType, ViewText(),
                                                 m_buildRequest.srcFolder, m_buildResult.outFile));
        } catch (const std::exception& e) {
            ReportFailure("Карточки не показаны.", e);
            // Without the blocker, setting the switch back would call this function again from
            // within itself. The view is still visible at this point, so it is enough to correct
            // the button.
            const QSignalBlocker quiet(m_textSwitch);
            m_textSwitch->setChecked(true);
            return;
        }
    }
    m_cardView->setVisible(!text);
    m_sourceView->setVisible(text);
}

// A Unicode output needs nothing more than giving up the undo copies. An exact one is written in
// its final form from the reviewed text, after the pieces still waiting have reached their files.
void MainWindow::SaveClicked() {
    if (m_buildResult.noArticles) return;  // nothing was written, nothing is saved
    if (m_unicodeReview) {                 // the files are written: they stay
        DropUndoBehind();
        m_app.CloseAll();
        return;
    }
    std::string view;
    try {
        view = ViewText();
    } catch (const EncodingError& e) {
        ReportFailure("В тексте есть символ, которого нет в кодировке Windows-1251.", e);
        return;
    }
    if (!PiecesWritten("Словарь не сохранён.")) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SaveResult saved;
    try {
        // In review the type list holds the heading formats of a Bible-program build.
        saved = SaveReviewed(m_buildRequest, m_buildResult, m_outputTypeList->currentIndex(),
                             std::move(view), m_state.CurPiece, m_store, *this);
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        // The review stays open and m_undo is untouched, so the user can try the save again or go
        // back to marking.
        ReportFailure("Словарь не сохранён.", e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    // LeaveReview, which closeEvent calls, sees the empty index and writes nothing more.
    m_buildResult.builtIndex.reset();  // the final form stands under the name
    DropUndoBehind();
    if (!saved.sourceBackup.empty())
        m_platform.Message(this, QMessageBox::Information, "Dravik",
                           Q(SourceKeptMessage(saved.sourceBackup)));
    m_app.CloseAll();
}

// Finishes the files of a build that is left without a save, as long as its index is still
// pending. False keeps the window open. The index is cleared afterwards, so the "X" label and the
// closeEvent that follows it do this work once between them.
bool MainWindow::LeaveReview() {
    if (!m_buildResult.builtIndex) return true;
    SaveResult left;
    try {
        left = LeaveAsBuilt(MakeSaveRequest(m_buildRequest, m_buildResult), m_buildResult, *this);
    } catch (const std::exception& e) {
        ReportFailure("Указатель словаря не записан.", e);
        return false;
    }
    m_buildResult.builtIndex.reset();
    if (!left.sourceBackup.empty())
        m_platform.Message(this, QMessageBox::Information, "Dravik",
                           Q(SourceKeptMessage(left.sourceBackup)));
    return true;
}

// The files are taken back first, while m_buildRequest and m_buildResult still describe the build;
// then the controls, the lists, the boxes and at last the view follow. Files that could not be
// restored are named at the end, when the window is ready for marking again.
void MainWindow::BackToMarking() {
    const UndoOutcome undone = TakeBack(m_undo, m_buildRequest.srcFolder, m_buildResult);
    if (undone.sourceStamp) m_state.SrcStamp = *undone.sourceStamp;
    m_unicodeReview = false;
    m_sourceView->setReadOnly(false);
    m_cardView->hide();
    m_cardView->SetDeck({});
    m_textSwitch->hide();
    m_sourceView->show();
    m_buildRequest = {};
    m_buildResult = {};
    // From here the changes of ApplyReview and of ApplyNoArticles are undone without asking which
    // of them ran; a control that one of them left alone just gets the value it already has.
    m_backButton->hide();
    m_buildButton->show();
    m_pieceList->setEnabled(true);
    m_outputTypeList->setEnabled(true);
    m_removeTagsButton->hide();
    m_removeTagsButton->setEnabled(true);
    m_buildButton->setIcon(windowIcon());
    // Set before the type list is refilled, so that the choice restored below reaches m_output
    // through the list's handler.
    m_mode = Mode::Marking;
    m_buildButton->setText(kBuildCaption);
    m_markerHint->setText("Выделите уникальные признаки начала и конца словарных статей");
    m_nameCaption->setEnabled(true);
    m_newLineCheck->setEnabled(true);
    m_suggestion->SetEnabled(true);
    m_outputTypeCaption->setText("Выберите тип создаваемого словаря:");
    m_outputTypeList->clear();
    for (const OutputForm& output : Outputs())
        m_outputTypeList->addItem(QString::fromUtf8(output.caption.data(),
                                                    static_cast<qsizetype>(output.caption.size())));
    AddUnicodeEntries(m_outputTypeList);
    // Read from m_marking and not from m_output: while the empty list was being filled, its first
    // entry became current and the handler may already have overwritten m_output.
    m_outputTypeList->setCurrentIndex(m_marking.output.Entry());
    m_outputTypeList->show();
    m_pieceList->setVisible(m_marking.pieceListShown);
    m_titleCaption->setText(m_marking.title);
    for (int i = 0; i < 3; ++i) {
        Boxes()[i]->setEnabled(true);
        Boxes()[i]->SetText(m_marking.boxes[i]);
    }
    // The view as the build found it, its undo history with it; after a build that wrote
    // nothing it never left the view, and what changed meanwhile stays counted.
    if (m_marking.view) {
        // PutBack brings the text with its undo history; the piece number, caret and change flag
        // that belong to it follow, before ShowPieceEntry selects the entry by CurPiece.
        m_sourceView->PutBack(*m_marking.view);
        m_marking.view.reset();
        m_state.CurPiece = m_marking.curPiece;
        m_sourceView->SetSelStart(m_marking.selStart);
        m_changed = m_marking.changed;
    }
    ShowPieceEntry();
    ShowProgress(1);
    SetStatus(StatusText(Settings::PopupButton()));
    // Called outright, because the boxes were filled before the view had its text back and the
    // build button depends on both.
    BoxChanged();
    m_liveCount->Changed();
    if (!undone.notRestored.empty()) {
        std::string names;
        for (const auto& p : undone.notRestored) names += "\n" + p.string();
        m_platform.Message(this, QMessageBox::Warning, "Dravik",
                           Q("Эти файлы не возвращены к тому, что было до создания словаря: их "
                             "изменила другая программа или их не удалось записать." +
                             names));
    }
}

void MainWindow::RemoveTagsClicked() {
    try {
        m_store.Flush();
        // A copy is handed over and stored after success, so if the removal throws, CurPiece still
        // names the piece the view shows.
        int16_t cur = m_state.CurPiece;
        std::string text = RemoveTags(ViewText(), PieceEntries(), cur, m_store, *this);
        // Set by hand, since a whole text given to the view does not count as an edit and leaving
        // would otherwise not ask.
        m_changed = true;
        m_sourceView->SetText(text);
        m_state.CurPiece = cur;
        ShowPieceEntry();
    } catch (const std::exception& e) {
        ReportFailure("Тэги не удалены.", e);
        return;
    }
    // After a successful removal the button stays off for the rest of this review; BackToMarking
    // enables it again.
    m_removeTagsButton->setEnabled(false);
}

// ---- keys of the source view

bool MainWindow::KeyDown(QKeyEvent* e) {
    // A function key does its work here and then runs through the tests below. The result tells
    // eventFilter whether the key is used up: true ends it there, false passes it on to KeyPress
    // and then perhaps to the editor.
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
    // The keypad flag is taken out so that Enter on the number pad with Ctrl counts as Ctrl+Enter.
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    // Shift counts 1, Ctrl 2 and Alt 4, so a comparison with 2 means Ctrl alone; Ctrl+Shift gives
    // 3 and matches none of the cases below.
    const int state = (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) +
                      (m & Qt::AltModifier ? 4 : 0);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (m_sourceView->isReadOnly()) return false;  // a review that is only shown takes no tags
    // Enter keeps its own work after the tag is put in; the Ctrl letters have none here.
    if (state == 1 && enter) {
        m_sourceView->ReplaceSelection("<P>");
    } else if (state == 4 && enter) {
        m_sourceView->ReplaceSelection("<br>");
    } else if (state == 2 && enter) {
        m_sourceView->ReplaceSelection("\r\n" + Fram(m_sourceView->SelectedText(), "p", "*"));
    } else if (state == 2 &&
               (e->key() == Qt::Key_I || e->key() == Qt::Key_B || e->key() == Qt::Key_U)) {
        // Qt's codes for the letter keys are those of the capitals: Key_B is 'B', which gives the
        // tag "b".
        const std::string tag(1, static_cast<char>(std::tolower(e->key())));
        m_sourceView->ReplaceSelection(Fram(m_sourceView->SelectedText(), tag, "*"));
        return true;
    } else if (state == 2 && e->key() == Qt::Key_Space) {
        m_sourceView->ReplaceSelection("&nbsp;");
        return true;
    } else if (state == 2 && e->key() == Qt::Key_O) {
        OpenClicked();
        return true;
    }
    return false;
}

bool MainWindow::KeyPress(QKeyEvent* e) {
    const QString text = e->text();
    // Keys such as the arrows bring no text, and those with Ctrl or Alt are commands; both are
    // left to the editor.
    if (text.size() != 1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QChar c = text[0];
    if (m_sourceView->isReadOnly()) return false;
    if (c == '<') {
        const QString answer = m_platform.InputBox(
            this, "Вставка тэга",
            "Введите тэг с атрибутами без скобок\r\nДля непарного тэга поставьте закрывающий >");
        // With nothing entered the key is not used up, and the editor types a plain '<'.
        if (answer.isEmpty()) return false;
        std::string tag;
        try {
            tag = Utf8ToCp1251(answer.toStdString());
        } catch (const EncodingError& err) {
            ReportFailure("Тэг не вставлен.", err);
            // Used up although nothing was inserted, so that no stray '<' follows the message.
            return true;
        }
        TagInsertion t = InsertTag(tag, m_sourceView->SelectedText());
        m_sourceView->ReplaceSelection(t.text);
        // After the replacement the caret stands behind the inserted text; a caretBack of 4 moves
        // it four characters back into it.
        if (t.caretBack) m_sourceView->SetSelStart(m_sourceView->SelStart() - t.caretBack);
        return true;
    }
    // The keys below frame a selection; without one they are ordinary characters.
    if (m_sourceView->SelLength() == 0) return false;
    std::string r;
    const QChar low = c.toLower();
    // The lower-case form serves for the test alone: the tag keeps the case that was typed, so 'B'
    // frames with "B". Further down, a double quote frames with the bytes 0x93 and 0x94, the curly
    // quotes of Windows-1251.
    if (low == 'i' || low == 'b' || low == 'u')
        r = Fram(m_sourceView->SelectedText(), std::string(1, static_cast<char>(c.unicode())), "*");
    else if (c == '{')
        r = Fram(m_sourceView->SelectedText(), "{", "}");
    else if (c == '(')
        r = Fram(m_sourceView->SelectedText(), "(", ")");
    else if (c == '"')
        r = Fram(m_sourceView->SelectedText(), "\x93", "\x94");
    else
        return false;  // the character replaces the selection as usual
    m_sourceView->ReplaceSelection(r);
    // Steps back over the new text and selects it, so that a further key can frame the result
    // again: 'b' and then 'i' nest one tag in the other. The byte length serves as the number of
    // characters because Windows-1251 has one byte for each.
    m_sourceView->SetSelStart(m_sourceView->SelStart() - r.size());
    m_sourceView->SetSelLength(r.size());
    return true;
}

// ---- events

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Three kinds of objects are watched: the editor for keys, its viewport for the mouse, and the
    // boxes' viewports for clicks. Returning true keeps an event from its control, returning false
    // lets the control handle it as well.
    const QEvent::Type type = event->type();
    if (watched == m_sourceView) {
        if (type == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(event);
            // The editor would take Shift+Return for itself before the key reaches us.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Leaving the override ignored while stopping it here makes Enter arrive as an
                // ordinary key press, which KeyDown can then turn into a tag.
                event->ignore();
                return true;
            }
        }
        if (type == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // The editor would use up Esc before the window sees it.
            if (k->key() == Qt::Key_Escape && m_backButton->isVisible()) {
                BackToMarking();
                return true;
            }
            // KeyDown comes first, as it handles the combinations with Ctrl and Alt; KeyPress gets
            // what is left and looks at the typed character.
            if (KeyDown(k)) return true;
            return KeyPress(k);
        }
        return false;
    }
    if (watched == m_sourceView->viewport()) {
        if (type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The same numbering as in the status line's text, with which PopupAllowed compares
            // it: 1 for the left button, 2 for the right.
            const int button = m->button() == Qt::LeftButton    ? 1
                               : m->button() == Qt::RightButton ? 2
                                                                : 0;
            // After the editor has settled its selection.
            QMetaObject::invokeMethod(
                this, [this, button] { ShowPopup(button); }, Qt::QueuedConnection);
        } else if (type == QEvent::MouseButtonDblClick && m_sourceView->IsEmpty()) {
            // Queued so that the choice of a source starts after this double click has been dealt
            // with. With text in the view a double click stays with the editor and selects a word.
            QMetaObject::invokeMethod(
                &m_app, [a = &m_app] { a->ChooseStart(); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched == Boxes()[i]->viewport() && type == QEvent::MouseButtonRelease &&
            Boxes()[i]->isEnabled()) {
            // A click in a box takes what is selected in the source view. The event is still
            // passed on, so the box also places its caret; in review the boxes are disabled and
            // nothing is taken.
            if (i == 0) TakeName();
            if (i == 1) TakeStartMarker();
            if (i == 2) TakeEndMarker();
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Esc in review, wherever in the window no control has used it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_backButton->isVisible()) {
        BackToMarking();
        return;
    }
    // Ctrl+O wherever in the window no control has used it.
    if (event->key() == Qt::Key_O && event->modifiers() == Qt::ControlModifier) {
        OpenClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closed by the desktop in review: as by "X".
    if (!MayLeave() || !LeaveReview()) {
        // Refused when the user wants to stay or when LeaveReview could not write the index; the
        // window and its review remain.
        event->ignore();
        return;
    }
    // The application is told while the window still exists; after the accepted close Qt deletes
    // it, and the destructor drops whatever undo copies are left.
    m_app.MainWindowClosed(this);
    event->accept();
}

}  // namespace dravik
