#include "ui/unicode_outputs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <system_error>

#include "app/file_claims.h"
#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/build_undo.h"
#include "builder/cards.h"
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
struct CountCancelled {};

}  // namespace

void AddUnicodeEntries(QComboBox* list) {
    for (const UnicodeOutputForm& output : UnicodeOutputs())
        list->addItem(QString::fromUtf8(output.caption.data(),
                                        static_cast<qsizetype>(output.caption.size())));
}

bool IsUnicodeEntry(int index) {
    const int first = static_cast<int>(Outputs().size());
    return index >= first && index < first + static_cast<int>(UnicodeOutputs().size());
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

UnicodeBuildRequest MakeUnicodeRequest(int entry, const BuildRequest& request,
                                       const std::string& viewText, const PieceStore& store) {
    const UnicodeOptions o = UnicodeOptions::Load();
    UnicodeInputs in;
    in.row = entry - static_cast<int>(Outputs().size());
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

namespace {

std::vector<std::string> ReportLines(const UnicodeBuildResult& result, const std::string& startTime,
                                     const std::string& endTime) {
    return {
        "Объём исходного файла: " + std::to_string(result.sourceSize / 1024) + "Кб.",
        "Статей: " + std::to_string(result.scan.articles),
        "Обработка начата в " + startTime,
        "Окончена в " + endTime,
        result.noArticles ? std::string(kNoArticlesMessage) : "Конечный файл " + result.outFile,
    };
}

// The files a build of `r`, of type-list entry `entry`, may write over or make.
std::vector<std::filesystem::path> Targets(int entry, const UnicodeBuildRequest& r) {
    const UnicodeOutputForm& form = UnicodeOutputAt(entry - static_cast<int>(Outputs().size()));
    const std::string out = InitialOutFile(r.srcName);
    const std::string stem = out.substr(0, out.size() - 4);
    std::vector<std::filesystem::path> targets;
    if (form.mdict) {
        // The .mdd too: a build without pictures removes one of an earlier build.
        for (const char* ext : {".mdx", ".mdd"}) targets.push_back(r.srcFolder / (stem + ext));
    } else if (!form.folder.empty()) {
        const std::filesystem::path folder = r.srcFolder / (stem + std::string(form.folder));
        for (std::string_view ending : form.folderFiles)
            targets.push_back(folder / (stem + std::string(ending)));
    } else {
        std::string name = stem + std::string(UnicodeExtension(r.output));
        if (r.dslDictzip) name += ".dz";
        targets.push_back(r.srcFolder / name);
    }
    return targets;
}

}  // namespace

BuildResult StartUnicodeBuild(int entry, const BuildRequest& request, const std::string& viewText,
                              const PieceStore& store, BuildProgress& progress,
                              std::vector<std::string>& check) {
    const UnicodeBuildRequest r = MakeUnicodeRequest(entry, request, viewText, store);
    // Held while the build runs: another run over the same files meanwhile refuses.
    const std::filesystem::path source = r.srcFolder / r.srcName;
    const FileClaims claims = ClaimRun(
        source,
        UnicodeOutputFiles(source, entry - static_cast<int>(Outputs().size()), r.dslDictzip));
    const std::string startTime = progress.TimeOfDay();
    BuildUndo undo = KeepForUndo(Targets(entry, r), store);
    UnicodeBuildResult built;
    try {
        built = BuildUnicode(r, progress);
    } catch (...) {
        DropUndo(undo);
        throw;
    }
    NoteWritten(undo, store);
    undo.source = r.srcFolder / r.srcName;
    undo.sourceBackup = built.sourceBackup;

    BuildResult result;
    result.outFile = built.outFile;
    result.noArticles = built.noArticles;
    result.namesShown = built.outFile;
    result.stats = {built.sourceSize, built.scan.articles, startTime, progress.TimeOfDay()};
    result.reportTitle = r.name;
    result.reportLines = ReportLines(built, result.stats.startTime, result.stats.endTime);
    check = CheckUnicodeBuild(r, built);
    result.titleCaption = built.outFile + " в " + r.srcFolder.string();
    result.typeListVisible = false;
    result.outputTypeCaption = "";
    result.pieceListVisible = false;
    result.viewText = std::move(built.reviewText);
    result.curPiece = request.curPiece;
    result.selectionStart = 0;
    result.sourceBackup = built.sourceBackup;
    result.undo = std::move(undo);
    return result;
}

void RemoveEmptyOutputFolder(const BuildRequest& request, const BuildResult& result) {
    const size_t slash = result.outFile.find('/');
    if (slash == std::string::npos) return;
    std::error_code ec;
    std::filesystem::remove(request.srcFolder / result.outFile.substr(0, slash), ec);  // if empty
}

ArticleCount CountUnicodeArticles(const BuildRequest& request, const std::string& viewText,
                                  const PieceStore& store, const std::atomic<bool>& cancel,
                                  int entry) {
    ArticleCount count;
    const UnicodeOutputForm* form =
        IsUnicodeEntry(entry) ? &UnicodeOutputAt(entry - static_cast<int>(Outputs().size()))
                              : nullptr;
    if (form)
        count.cardLayout = !form->stardict && !form->mdict && form->output != UnicodeOutput::Dsl
                               ? CardLayout::TwoColumns
                               : CardLayout::Article;
    std::string joined;
    std::string_view text = viewText;
    try {
        if (request.Split()) {
            for (int k = 1; k <= request.Pieces(); ++k) {
                if (cancel) {
                    count.cancelled = true;
                    return count;
                }
                joined += k == request.curPiece ? viewText : store.LoadPiece(k);
            }
            text = joined;
        }
    } catch (const std::exception& e) {
        count.error = e.what();
        return count;
    }
    ArticleRules rules{request.startMarker, request.endMarker, false,
                       IsPlainTextSource(request.srcName, text)};
    rules.newLine = rules.startMarker.starts_with("\r\n");
    if (rules.newLine) rules.startMarker.erase(0, 2);
    ArticleScan scan;
    try {
        RichText body;
        scan = ScanHeadings(text, rules, [&](std::string_view heading, std::string_view raw) {
            if (cancel) throw CountCancelled{};
            if (count.firstHeadings.size() < kHeadingsShown) {
                count.firstHeadings.push_back(ReviewText(heading));
                if (form) {
                    // Only the few bodies shown are converted: a count of articles costs no
                    // more than their headings, however long the articles are.
                    ConvertArticleBody(raw, rules, body);
                    count.firstCards.push_back(
                        ArticleCard(heading, body, form->output, form->stardict || form->mdict));
                }
            }
            size_t chars = 0;
            for (char c : heading) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (chars > kLongHeading) ++count.longHeadings;
        });
    } catch (const CountCancelled&) {
        count.cancelled = true;
        return count;
    }
    count.articles = scan.articles;
    count.emptyHeadings = scan.emptyHeadings;
    count.unclosedStarts = scan.headingEndMissing;
    return count;
}

}  // namespace dravik
