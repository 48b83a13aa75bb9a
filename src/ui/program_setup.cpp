#include "ui/program_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Outside the namespace: the resource's initialiser is a global function.
static void InitPictures() {
    Q_INIT_RESOURCE(dravik);
}

namespace dravik {

void SetUpProgram() {
    static bool done = false;
    if (done) return;
    done = true;
    InitPictures();
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace dravik
