// The replace dialog "Замена": modeless over the main window.
#pragma once

#include <QDialog>
#include <array>

#include "replace/replace_engine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;

namespace dravik {

class Form1;

class Form3 : public QDialog {
    Q_OBJECT
  public:
    explicit Form3(Form1& owner);

    // Prepares the mode list and the labels from the view's selection and shows the dialog.
    void Open();
    void ReplaceAllClicked();
    // The code menu of box `k` (0 find, 1 replace) as it would open.
    void PrepareCodeMenu(int k);

    std::array<QPushButton*, 2> Labl;
    std::array<QComboBox*, 2> Comb;
    QCheckBox* chkCase;
    QComboBox* cboMode;
    QPushButton* Command1;
    QPushButton* Command2;
    std::array<QLabel*, 2> lblStatus;
    QMenu* mnuPopUp;
    QAction* mnuPar;
    QAction* mnuTab;
    QAction* mnuLin;
    QAction* mnuDakh;
    QAction* mnuClip;
    QAction* mnuIsk;

    int PopupTarget = 0;

  protected:
    void reject() override { hide(); }

  private:
    void ModeChosen();
    void BoxChanged();
    void AppendCode(const char* code, int box);

    Form1& owner_;
    bool centred_ = false;
};

}  // namespace dravik
