#include "ui/unicode_outputs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "builder/unicode_writers.h"
#include "convert/html_text.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "text/codepage.h"

namespace dravik {
namespace {

constexpr const char* kSection = "Dravik";  // this program's own section of the settings

bool ReadFlag(const char* key, bool fallback) {
    return Settings::Read(kSection, key, fallback ? "1" : "0") == "1";
}

void WriteFlag(const char* key, bool value) {
    Settings::Write(kSection, key, value ? "1" : "0");
}

std::string ReadText(const char* key) {
    return Settings::Read(kSection, key, "").toStdString();
}

void WriteText(const char* key, const std::string& value) {
    Settings::Write(kSection, key, QString::fromStdString(value));
}

// Thrown from the scan to stop a count that is no longer wanted.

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

UnicodeOptions UnicodeOptions::Load() {
    UnicodeOptions o;
    o.dslUtf8 = ReadFlag("DslUtf8", false);
    o.dslPacked = ReadFlag("DslPacked", false);
    o.dictzip = ReadFlag("StarDictDictzip", true);
    o.mergeDuplicates = ReadFlag("MergeDuplicates", false);
    o.alternates = ReadFlag("Alternates", false);
    o.description = ReadText("Description");
    o.author = ReadText("Author");
    o.email = ReadText("Email");
    o.website = ReadText("Website");
    o.indexLanguage = ReadText("DslIndexLanguage");
    o.contentsLanguage = ReadText("DslContentsLanguage");
    o.alternateSeparators = ReadText("AlternateSeparators");
    return o;
}

void UnicodeOptions::Save() const {
    WriteFlag("DslUtf8", dslUtf8);
    WriteFlag("DslPacked", dslPacked);
    WriteFlag("StarDictDictzip", dictzip);
    WriteFlag("MergeDuplicates", mergeDuplicates);
    WriteFlag("Alternates", alternates);
    WriteText("Description", description);
    WriteText("Author", author);
    WriteText("Email", email);
    WriteText("Website", website);
    WriteText("DslIndexLanguage", indexLanguage);
    WriteText("DslContentsLanguage", contentsLanguage);
    WriteText("AlternateSeparators", alternateSeparators);
}

UnicodeOptionsMenu::UnicodeOptionsMenu(QComboBox* list, Platform& platform, QWidget* owner)
    : QMenu("Параметры Unicode", owner), m_platform(platform), m_owner(owner) {
    setObjectName("unicodeOptionsMenu");
    auto flag = [this](const QString& text, bool UnicodeOptions::*field) {
        QAction* a = addAction(text);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [field](bool on) {
            UnicodeOptions o = UnicodeOptions::Load();
            o.*field = on;
            o.Save();
        });
        return a;
    };
    // The groups of the menu, each offered when some output takes it, parted by a line.
    auto takenBySome = [](unsigned options) {
        for (const UnicodeOutputForm& output : UnicodeOutputs())
            if ((output.options & options) != 0) return true;
        return false;
    };
    auto group = [this, first = true]() mutable {
        if (!first) addSeparator();
        first = false;
    };
    if (takenBySome(DslEncodingOption | DslDictzipOption)) {
        group();
        if (takenBySome(DslEncodingOption))
            flag("DSL в UTF-8 (вместо UTF-16)", &UnicodeOptions::dslUtf8)->setObjectName("DslUtf8");
        if (takenBySome(DslDictzipOption))
            flag("DSL сжатый (.dsl.dz)", &UnicodeOptions::dslPacked)->setObjectName("DslPacked");
    }
    auto text = [this](const QString& caption, const QString& prompt,
                       std::string UnicodeOptions::*field) {
        QAction* a = addAction(caption + "...");
        connect(a, &QAction::triggered, this,
                [this, caption, prompt, field] { AskText(caption, prompt, field); });
    };
    if (takenBySome(StarDictOption)) {
        group();
        flag("StarDict: сжатый .dict.dz", &UnicodeOptions::dictzip)
            ->setObjectName("StarDictDictzip");
        flag("StarDict: объединять повторы заголовков", &UnicodeOptions::mergeDuplicates)
            ->setObjectName("MergeDuplicates");
        flag("StarDict: варианты заголовка синонимами", &UnicodeOptions::alternates)
            ->setObjectName("Alternates");
        group();
        const QString ifo = "Текст для файла .ifo словаря StarDict";
        text("StarDict: описание", ifo, &UnicodeOptions::description);
        text("StarDict: автор", ifo, &UnicodeOptions::author);
        text("StarDict: электронная почта", ifo, &UnicodeOptions::email);
        text("StarDict: сайт", ifo, &UnicodeOptions::website);
        text("StarDict: разделители вариантов",
             "Разделители вариантов заголовка через «|» (например «, |; »); без них — «, » и «, "
             "или »",
             &UnicodeOptions::alternateSeparators);
    }
    if (takenBySome(DslLanguagesOption)) {
        group();
        const QString language =
            "Язык для заголовка DSL (например Russian, English); без него — по "
            "буквам текста";
        text("DSL: язык заголовков", language, &UnicodeOptions::indexLanguage);
        text("DSL: язык статей", language, &UnicodeOptions::contentsLanguage);
    }
    connect(this, &QMenu::aboutToShow, this, &UnicodeOptionsMenu::Refresh);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { popup(list->mapToGlobal(at)); });
}

void UnicodeOptionsMenu::Refresh() {
    const UnicodeOptions o = UnicodeOptions::Load();
    const std::pair<const char*, bool> flags[] = {{"DslUtf8", o.dslUtf8},
                                                  {"DslPacked", o.dslPacked},
                                                  {"StarDictDictzip", o.dictzip},
                                                  {"MergeDuplicates", o.mergeDuplicates},
                                                  {"Alternates", o.alternates}};
    for (const auto& [name, on] : flags)
        for (QAction* a : actions())
            if (a->objectName() == name) a->setChecked(on);
}

void UnicodeOptionsMenu::AskText(const QString& title, const QString& prompt,
                                 std::string UnicodeOptions::*field) {
    UnicodeOptions o = UnicodeOptions::Load();
    const QString now = QString::fromStdString(o.*field);
    // A cancelled box answers nothing, as an empty one does: that changes nothing.
    const QString answer =
        m_platform
            .InputBox(m_owner, title,
                      prompt + " (пусто — не менять, «-» — не указывать)\r\nСейчас: " +
                          (now.isEmpty() ? QString("не указано") : now))
            .simplified();
    if (answer.isEmpty()) return;
    o.*field = answer == "-" ? std::string() : answer.toStdString();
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
    in.dslEncoding = o.dslUtf8 ? DslEncoding::Utf8 : DslEncoding::Utf16LE;
    in.dslDictzip = o.dslPacked;
    if (!o.indexLanguage.empty()) in.indexLanguage = o.indexLanguage;
    if (!o.contentsLanguage.empty()) in.contentsLanguage = o.contentsLanguage;
    in.stardict.description = o.description;
    in.stardict.author = o.author;
    in.stardict.email = o.email;
    in.stardict.website = o.website;
    in.stardict.mergeDuplicates = o.mergeDuplicates;
    in.stardict.alternates = o.alternates;
    in.stardict.dictzip = o.dictzip;
    // "|" parts the separators; an empty part is none.
    const QStringList separators =
        QString::fromStdString(o.alternateSeparators).split('|', Qt::SkipEmptyParts);
    for (const QString& separator : separators)
        in.stardict.alternateSeparators.push_back(separator.toStdString());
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
