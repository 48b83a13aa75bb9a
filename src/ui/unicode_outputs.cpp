#include "ui/unicode_outputs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "convert/html_text.h"
#include "formats/unicode/unicode_writers.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "text/codepage.h"

namespace dravik {
namespace {

constexpr const char* kSection = "Dravik";  // this program's own section of the settings

size_t RowOf(const OutputOption& option) {
    return static_cast<size_t>(&option - OutputOptions().data());
}

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void AddUnicodeEntries(QComboBox* list) {
    for (const UnicodeOutputForm& output : UnicodeOutputs())
        list->addItem(QString::fromUtf8(output.caption.data(),
                                        static_cast<qsizetype>(output.caption.size())));
}

bool IsUnicodeEntry(int index) {
    const std::optional<OutputId> id = OutputId::FromEntry(index);
    return id && id->IsUnicode();
}

OptionValue& UnicodeOptions::operator[](const OutputOption& option) {
    return values.at(RowOf(option));
}

const OptionValue& UnicodeOptions::operator[](const OutputOption& option) const {
    return values.at(RowOf(option));
}

UnicodeOptions UnicodeOptions::Load() {
    UnicodeOptions o;
    for (const OutputOption& option : OutputOptions()) {
        OptionValue unset;
        unset.on = option.on;
        const QString fallback = Q(KeptForm(option, unset));
        o.values.push_back(ReadOptionValue(
            option, Settings::Read(kSection, Q(option.key), fallback).toStdString()));
    }
    return o;
}

void UnicodeOptions::Save() const {
    for (const OutputOption& option : OutputOptions())
        Settings::Write(kSection, Q(option.key), Q(KeptForm(option, (*this)[option])));
}

UnicodeOptionsMenu::UnicodeOptionsMenu(QComboBox* list, Platform& platform, QWidget* owner)
    : QMenu("Параметры Unicode", owner), m_platform(platform), m_owner(owner) {
    setObjectName("unicodeOptionsMenu");
    // The options that some output takes, in groups parted by a line.
    std::optional<int> group;
    for (const OutputOption* option : MenuOrder()) {
        if (!TakenBySome(option->outputs)) continue;
        if (group && *group != option->menuPlace / 10) addSeparator();
        group = option->menuPlace / 10;
        QAction* a = nullptr;
        if (option->kind == OptionKind::Flag) {
            a = addAction(Q(option->caption));
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [option](bool on) {
                UnicodeOptions o = UnicodeOptions::Load();
                o[*option].on = on;
                o.Save();
            });
        } else {
            a = addAction(Q(option->caption) + "...");
            connect(a, &QAction::triggered, this, [this, option] { AskText(*option); });
        }
        a->setObjectName(Q(option->key));
    }
    connect(this, &QMenu::aboutToShow, this, &UnicodeOptionsMenu::Refresh);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { popup(list->mapToGlobal(at)); });
}

void UnicodeOptionsMenu::Refresh() {
    const UnicodeOptions o = UnicodeOptions::Load();
    for (const OutputOption& option : OutputOptions())
        if (option.kind == OptionKind::Flag)
            for (QAction* a : actions())
                if (a->objectName() == Q(option.key)) a->setChecked(o[option].on);
}

void UnicodeOptionsMenu::AskText(const OutputOption& option) {
    UnicodeOptions o = UnicodeOptions::Load();
    const QString now = QString::fromStdString(o[option].text);
    // A cancelled box answers nothing, as an empty one does: that changes nothing.
    const QString answer =
        m_platform
            .InputBox(m_owner, Q(option.caption),
                      Q(option.prompt) + " (пусто — не менять, «-» — не указывать)\r\nСейчас: " +
                          (now.isEmpty() ? QString("не указано") : now))
            .simplified();
    if (answer.isEmpty()) return;
    o[option] = ReadOptionValue(option, answer == "-" ? std::string() : answer.toStdString());
    o.Save();
}

namespace {

// The row of UnicodeOutputs() of type-list entry `entry`; throws std::invalid_argument for an
// entry that is no Unicode output.
int UnicodeRow(int entry) {
    const std::optional<OutputId> id = OutputId::FromEntry(entry);
    if (!id || !id->IsUnicode()) throw std::invalid_argument("no Unicode output");
    return id->Row();
}

}  // namespace

UnicodeBuildRequest MakeUnicodeRequest(int entry, const BuildRequest& request,
                                       const std::string& viewText, const PieceStore& store) {
    const UnicodeOptions o = UnicodeOptions::Load();
    UnicodeInputs in;
    in.row = UnicodeRow(entry);
    in.name = Cp1251ToUtf8(request.name);
    in.startMarker = request.startMarker;
    in.endMarker = request.endMarker;
    in.pieceCount = request.Pieces();
    in.review = true;
    for (const OutputOption& option : OutputOptions()) ApplyOption(option, o[option], in);
    AppState state;
    state.SrcName = request.srcName;
    state.SrcFolder = request.srcFolder;
    state.SrcStamp = request.sourceStamp;
    state.CurPiece = request.curPiece;
    UnicodeBuildRequest unicode = MakeUnicodeBuildRequest(state, in, viewText, store);
    unicode.jobs = request.jobs;
    return unicode;
}

BuildResult StartUnicodeBuild(int entry, const BuildRequest& request, const std::string& viewText,
                              const PieceStore& store, BuildProgress& progress,
                              std::vector<std::string>& check) {
    return StartUnicodeBuild(MakeUnicodeRequest(entry, request, viewText, store), UnicodeRow(entry),
                             request.curPiece, store, progress, check);
}

void RemoveEmptyOutputFolder(const BuildRequest& request, const BuildResult& result) {
    RemoveEmptyOutputFolder(request.srcFolder, result.outFile);
}

ArticleCount CountUnicodeArticles(const BuildRequest& request, const std::string& viewText,
                                  const PieceStore& store, const std::atomic<bool>& cancel,
                                  int entry) {
    return CountUnicodeArticles(
        request, viewText, store, cancel,
        IsUnicodeEntry(entry) ? &UnicodeOutputAt(UnicodeRow(entry)) : nullptr);
}

}  // namespace dravik
