// The Unicode outputs in the window: the entries of the type list after the exact outputs, and
// their options (a menu on the type list, kept in the settings section [Dravik]), which the
// build takes (UnicodeInputsOf).
#pragma once

#include <QMenu>
#include <QString>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/article_count.h"
#include "builder/build_types.h"
#include "builder/output_options.h"
#include "builder/unicode_driver.h"
#include "builder/unicode_road.h"
#include "workspace/piece_store.h"

class QComboBox;

namespace dravik {

class Platform;

// The entries after the exact ones: the rows of UnicodeOutputs(), in their order.
void AddUnicodeEntries(QComboBox* list);

// The options of OutputOptions() as the window keeps them (the settings section [Dravik]): a
// value of each row, in its order.
struct UnicodeOptions {
    std::vector<OptionValue> values;

    OptionValue& operator[](const OutputOption& option);
    const OptionValue& operator[](const OutputOption& option) const;
    static UnicodeOptions Load();
    void Save() const;
};

// The options menu of the type list (its context menu): each change is kept at once. It offers
// the options of OutputOptions() that some row of UnicodeOutputs() takes, in their menu order.
class UnicodeOptionsMenu : public QMenu {
    Q_OBJECT
  public:
    UnicodeOptionsMenu(QComboBox* list, Platform& platform, QWidget* owner);

  signals:
    // An option was changed and kept: what the build would read is to be looked at again.
    void Changed();

  private:
    void Refresh();
    void AskText(const OutputOption& option);
    void AskFile(const OutputOption& option);
    Platform& m_platform;
    QWidget* m_owner;
};

// The inputs of the build of Unicode entry `output` as the window stands: the boxes of
// `request` and the options kept (UnicodeInputsOf).
UnicodeInputs WindowUnicodeInputs(OutputId output, const BuildRequest& request);

// The live count of a Unicode entry: the articles as its build of `inputs` reads them, the first
// of them as cards of its output when `cards`.
ArticleCount CountUnicodeArticles(const BuildRequest& request, const UnicodeInputs& inputs,
                                  const std::string& viewText, const PieceStore& store,
                                  const std::atomic<bool>& cancel, bool cards);

}  // namespace dravik
