// The windows' controls, for the tests that drive them as a user would. The windows keep their
// controls private and befriend this one struct; nothing else of the program reaches them.
#pragma once

#include "ui/main_window.h"
#include "ui/marker_box.h"
#include "ui/merge_window.h"
#include "ui/replace_dialog.h"

namespace dravik::test {

// Copies a window's private control pointers into a plain struct that a test can read by field
// name. A test calls the free function Ui with a window pointer; the pointer's type picks the
// overload, which passes it to the matching Of, and Of returns the filled struct by value. The
// structs own nothing and hold the pointers as they were at the call, so they must not be used
// once the window is gone. Each struct's field order must match the list in its Of.
struct WindowControls {
    struct Main {
        QWidget* titleStrip;
        QLabel* titleCaption;
        QLabel* helpLabel;
        QLabel* exitLabel;
        QLabel* nameCaption;
        BoxEdit* nameBox;
        BoxEdit* startMarkerBox;
        BoxEdit* endMarkerBox;
        QLabel* markerHint;
        QCheckBox* newLineCheck;
        SourceView* sourceView;
        QListWidget* pieceList;
        QLabel* outputTypeCaption;
        QComboBox* outputTypeList;
        QPushButton* removeTagsButton;
        QPushButton* buildButton;
        QWidget* statusStrip;
        QLabel* statusLine;
        QMenu* popupMenu;
        QAction* startMarkerAction;
        QAction* endMarkerAction;
        QAction* nameAction;
        QAction* bibleLinkAction;
        QAction* deleteAction;
        QAction* replaceAction;
    };
    // The main window's failure box, as its commands show it.
    static void ReportFailure(MainWindow* w, const QString& what, const std::exception& e) {
        // The tests can't make this call themselves: the friendship covers this struct's members,
        // not the code that calls them.
        w->ReportFailure(what, e);
    }
    // The const window makes only the pointer members const, not the controls they point to, so
    // the copies still let a test click or type. The window is dereferenced at once and must not
    // be null.
    static Main Of(const MainWindow* w) {
        // Values are matched to fields by position, not by name. Swapping m_nameAction and
        // m_deleteAction would still compile, as both are QAction*, and tests would then trigger
        // the wrong command. An entry left off the end leaves its field null.
        return {
            w->m_titleStrip,        w->m_titleCaption,      w->m_helpLabel,
            w->m_exitLabel,         w->m_nameCaption,       w->m_nameBox,
            w->m_startMarkerBox,    w->m_endMarkerBox,      w->m_markerHint,
            w->m_newLineCheck,      w->m_sourceView,        w->m_pieceList,
            w->m_outputTypeCaption, w->m_outputTypeList,    w->m_removeTagsButton,
            w->m_buildButton,       w->m_statusStrip,       w->m_statusLine,
            w->m_popupMenu,         w->m_startMarkerAction, w->m_endMarkerAction,
            w->m_nameAction,        w->m_bibleLinkAction,   w->m_deleteAction,
            w->m_replaceAction,
        };
    }

    // Shares many field names with Main but not its order: here contentsCheck comes after
    // statusLine, so a list can't be carried over from one to the other.
    struct Merge {
        QWidget* titleStrip;
        QLabel* titleCaption;
        QLabel* helpLabel;
        QLabel* exitLabel;
        QLineEdit* outputNameBox;
        QListWidget* fileList;
        BoxEdit* nameBox;
        BoxEdit* fromTextBox;
        BoxEdit* toTextBox;
        QLabel* fromTextCaption;
        QLabel* toTextCaption;
        QStackedWidget* preview;
        QTextEdit* richPreview;
        SourceView* plainPreview;
        QPushButton* cancelButton;
        QPushButton* doneButton;
        QWidget* statusStrip;
        QLabel* statusLine;
        QCheckBox* contentsCheck;
        QMenu* popupMenu;
        QAction* nameAction;
        QAction* fromTextAction;
        QAction* toTextAction;
        QAction* deleteAction;
    };
    static Merge Of(const MergeWindow* w) {
        // Read the rows left to right, four fields to a row: the second row starts with the fifth
        // field, outputNameBox.
        return {
            w->m_titleStrip,    w->m_titleCaption,    w->m_helpLabel,     w->m_exitLabel,
            w->m_outputNameBox, w->m_fileList,        w->m_nameBox,       w->m_fromTextBox,
            w->m_toTextBox,     w->m_fromTextCaption, w->m_toTextCaption, w->m_preview,
            w->m_richPreview,   w->m_plainPreview,    w->m_cancelButton,  w->m_doneButton,
            w->m_statusStrip,   w->m_statusLine,      w->m_contentsCheck, w->m_popupMenu,
            w->m_nameAction,    w->m_fromTextAction,  w->m_toTextAction,  w->m_deleteAction,
        };
    }

    struct Replace {
        QPushButton* findCodesButton;
        QPushButton* replaceCodesButton;
        QComboBox* findBox;
        QComboBox* replaceBox;
        QCheckBox* caseCheck;
        QComboBox* modeList;
        QPushButton* replaceButton;
        QPushButton* closeButton;
        QLabel* regionCaption;
        QLabel* resultCaption;
        QMenu* codeMenu;
        QAction* paragraphCodeAction;
        QAction* tabCodeAction;
        QAction* lineBreakCodeAction;
        QAction* caretCodeAction;
        QAction* clipboardCodeAction;
        QAction* findTextCodeAction;
    };
    // A new control needs its field and its entry here at the same position; one put in the middle
    // of only one list shifts all that follow.
    static Replace Of(const ReplaceDialog* d) {
        return {
            d->m_findCodesButton,
            d->m_replaceCodesButton,
            d->m_findBox,
            d->m_replaceBox,
            d->m_caseCheck,
            d->m_modeList,
            d->m_replaceButton,
            d->m_closeButton,
            d->m_regionCaption,
            d->m_resultCaption,
            d->m_codeMenu,
            d->m_paragraphCodeAction,
            d->m_tabCodeAction,
            d->m_lineBreakCodeAction,
            d->m_caretCodeAction,
            d->m_clipboardCodeAction,
            d->m_findTextCodeAction,
        };
    }
};

// Ui(window).sourceView: a control of a window, by its role.
inline WindowControls::Main Ui(const MainWindow* w) {
    // Goes through Of because a free function is not a friend and can't read the members itself.
    // After a window is closed and opened again, call Ui again with the new pointer, as the
    // geometry tests do.
    return WindowControls::Of(w);
}
inline WindowControls::Merge Ui(const MergeWindow* w) {
    return WindowControls::Of(w);
}
inline WindowControls::Replace Ui(const ReplaceDialog* d) {
    // The argument must be typed as the dialog itself; a plain QWidget* matches none of the three
    // overloads.
    return WindowControls::Of(d);
}

}  // namespace dravik::test
