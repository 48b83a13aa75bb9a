// The replace dialog "Замена": modeless over the main window.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "replace/replace_engine.h"
#include "replace/replace_modes.h"
#include "ui/replace_target.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;

namespace dravik {

namespace test {
struct WindowControls;
}

class ReplaceDialog : public QDialog {
    Q_OBJECT
  public:
    // Over `owner`, replacing in the text of `target` (the same window).
    ReplaceDialog(QWidget& owner, ReplaceTarget& target);

    // Prepares the mode list and the labels from the view's selection and shows the dialog.
    void Open();
    void ReplaceAllClicked();
    // The code menu of box `k` (0 find, 1 replace) as it would open.
    void PrepareCodeMenu(int k);

  protected:
    void reject() override { hide(); }

  private:
    friend struct test::WindowControls;  // the tests drive the controls as a user would

    std::array<QPushButton*, 2> CodeButtons() const {
        return {m_findCodesButton, m_replaceCodesButton};
    }
    std::array<QComboBox*, 2> Boxes() const { return {m_findBox, m_replaceBox}; }
    // Where the target's selection stands now.
    SelectionPlace Place();
    void ModeChosen();
    void BoxChanged();
    void AppendCode(const char* code, int box);

    QPushButton* m_findCodesButton;
    QPushButton* m_replaceCodesButton;
    QComboBox* m_findBox;
    QComboBox* m_replaceBox;
    QCheckBox* m_caseCheck;
    QComboBox* m_modeList;
    QPushButton* m_replaceButton;
    QPushButton* m_closeButton;
    QLabel* m_regionCaption;
    QLabel* m_resultCaption;
    QMenu* m_codeMenu;
    QAction* m_paragraphCodeAction;
    QAction* m_tabCodeAction;
    QAction* m_lineBreakCodeAction;
    QAction* m_caretCodeAction;
    QAction* m_clipboardCodeAction;
    QAction* m_findTextCodeAction;
    int m_codeMenuBox = 0;  // the box the code menu appends to
    // The codes each box reads, told beside it.
    std::array<QLabel*, 2> m_codeCaptions{};
    // The mode the user last chose; the dialog opens on it again where it is offered.
    std::optional<ReplaceMode> m_lastMode;
    bool m_opening = false;  // Open fills the mode list: no choice of the user's

    QWidget& m_owner;
    ReplaceTarget& m_target;
    bool m_centred = false;
};

}  // namespace dravik
