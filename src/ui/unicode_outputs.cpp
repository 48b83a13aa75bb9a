/*
 * Adds the Unicode outputs to the type list and keeps their options in the settings. A set of
 * options holds one value per row of OutputOptions(), in row order, and a value is found by the
 * place of its option in that table. The menu keeps no values of its own: a change loads the whole
 * set, alters one value and saves the whole set again. WindowUnicodeInputs loads the set anew too,
 * so what the menu saved reaches the next build with nothing passed between them.
 */
#include "ui/unicode_outputs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <optional>
#include <stdexcept>

#include "builder/output_types.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace dravik {
namespace {

constexpr const char* kSection = "Dravik";  // this program's own section of the settings

// The row is worked out from the address, so `option` must be an element of OutputOptions()
// itself: its third element gives 2, while a copy of that element gives a meaningless number.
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

// Needs a set filled by Load. A default-made one has no values, and at() then throws
// std::out_of_range.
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
        // The default is written in the kept form first, so that a stored value and a default both
        // pass through ReadOptionValue. Values are added in table order, which RowOf relies on.
        const QString fallback = Q(KeptForm(option, unset));
        o.values.push_back(ReadOptionValue(
            option, Settings::Read(kSection, Q(option.key), fallback).toStdString()));
    }
    return o;
}

// Writes each row, changed or not, so the first change made in the menu also stores the defaults
// of the other options.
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
        // The tens of menuPlace make the group: places 12 and 17 share group 1, and 21 opens group
        // 2 with a line before it. `group` is empty until the first option is added, so the menu
        // never starts with a line. An option no output takes is skipped before this and leaves no
        // stray line.
        if (group && *group != option->menuPlace / 10) addSeparator();
        group = option->menuPlace / 10;
        QAction* a = nullptr;
        if (option->kind == OptionKind::Flag) {
            a = addAction(Q(option->caption));
            a->setCheckable(true);
            // The lambda keeps the pointer for the life of the menu, and o[*option] needs it to
            // point into OutputOptions(). QAction sends `triggered` for a user's choice but not
            // for setChecked, so Refresh can set the marks without saving anything.
            connect(a, &QAction::triggered, this, [this, option](bool on) {
                UnicodeOptions o = UnicodeOptions::Load();
                o[*option].on = on;
                o.Save();
                emit Changed();
            });
        } else {
            a = addAction(Q(option->caption) + "...");
            connect(a, &QAction::triggered, this, [this, option] {
                if (option->file)
                    AskFile(*option);
                else
                    AskText(*option);
                emit Changed();
            });
        }
        // The key is the name by which Refresh finds the action of a flag again.
        a->setObjectName(Q(option->key));
    }
    // The marks are set from the settings each time the menu opens, since the options may have
    // been saved elsewhere in the meantime.
    connect(this, &QMenu::aboutToShow, this, &UnicodeOptionsMenu::Refresh);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the list's own coordinates, while popup takes screen
    // coordinates.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { popup(list->mapToGlobal(at)); });
}

void UnicodeOptionsMenu::Refresh() {
    const UnicodeOptions o = UnicodeOptions::Load();
    // A flag that no output takes has no action here, and the search simply finds none.
    for (const OutputOption& option : OutputOptions())
        if (option.kind == OptionKind::Flag)
            for (QAction* a : actions())
                if (a->objectName() == Q(option.key)) a->setChecked(o[option].on);
}

// simplified() trims the answer and turns inner runs of white space into one space, so an answer
// of blanks alone counts as empty and keeps the old value. A lone "-" is passed on as an empty
// text.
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

// A file's option: the file dialog chooses it; cancelled while one is kept, the user is asked
// whether to keep it.
void UnicodeOptionsMenu::AskFile(const OutputOption& option) {
    UnicodeOptions o = UnicodeOptions::Load();
    const QString now = QString::fromStdString(o[option].text);
    const QString chosen = m_platform.PickFile(Q(option.prompt),
                                               "Таблица сокращений|*.txt;*.tsv;*.tab|"
                                               "Все файлы|*.*");
    if (chosen.isEmpty()) {
        // The question is asked only when a file is kept. With none kept, or with the answer no,
        // the return comes before Save and the settings stay untouched.
        if (now.isEmpty() || !m_platform.AskYesNo(m_owner, Q(option.caption),
                                                  "Больше не использовать файл " + now + "?"))
            return;
        o[option] = ReadOptionValue(option, std::string());
    } else {
        o[option] = ReadOptionValue(option, chosen.toStdString());
    }
    o.Save();
}

UnicodeInputs WindowUnicodeInputs(OutputId output, const BuildRequest& request) {
    return UnicodeInputsOf(output, request, UnicodeOptions::Load().values);
}

ArticleCount CountUnicodeArticles(const BuildRequest& request, const UnicodeInputs& inputs,
                                  const std::string& viewText, const PieceStore& store,
                                  const std::atomic<bool>& cancel, bool cards) {
    // This calls the overload that takes a built request, not itself. A null output asks for the
    // count without cards.
    return CountUnicodeArticles(UnicodeRequestOf(request, inputs, viewText, store), cancel,
                                cards ? &UnicodeOutputAt(inputs.row) : nullptr);
}

}  // namespace dravik
