// What the replace dialog asks of the window whose text it replaces in: the dialog reaches no
// control of that window.
#pragma once

#include <QString>
#include <exception>
#include <string>

#include "replace/replace_engine.h"
#include "workspace/progress.h"

namespace dravik {

class ReplaceTarget {
  public:
    // The text and its selection, as the replace engine sees them.
    virtual ReplaceView& TextView() = 0;
    // The pieces of the source: their number decides the modes, the walk serves "all pieces".
    virtual PieceWalk Pieces() = 0;
    // The window's status line, which shows the walk over the pieces.
    virtual Progress& StatusOfWalk() = 0;
    // A replacement done: the view may show another piece now. `changed`: some text, of the
    // view or of a piece, was changed by it.
    virtual void TextReplaced(bool changed) = 0;
    // A command that failed, said in the window's message box.
    virtual void ReportFailure(const QString& what, const std::exception& e) = 0;

  protected:
    ~ReplaceTarget() = default;
};

}  // namespace dravik
