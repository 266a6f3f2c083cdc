/*
 * Loads the qtbase_ru file from Qt's translations folder and installs it in the application.
 */
#include "foundation/ZelQtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator *ZelLoadQtTranslation(QCoreApplication *application)
{
    QCoreApplication *app = application ? application : QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        qWarning("Qt's Russian translation (qtbase_ru) is not in %s", qUtf8Printable(folder));
        // The application is already its parent, so a translator that failed to load would
        // otherwise stay until the application object goes.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
