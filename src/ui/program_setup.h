// What the window program sets up once, before its first window: its pictures and Qt's own
// texts in Russian.
#pragma once

namespace dravik {

// Registers the program's pictures (they live in a static library, which the linker would
// otherwise drop) and installs Qt's Russian translation where the system has it. Safe to call
// more than once; needs the QApplication.
void SetUpProgram();

}  // namespace dravik
