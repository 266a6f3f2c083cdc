#pragma once
// Qt's own texts (standard buttons, the print and file dialogs, Qt's error texts) in Russian, as
// the rest of the program speaks, whatever the system locale says.
class QCoreApplication;
class QTranslator;

// Installs Qt's Russian translation in the application (the running one by default); the
// translator belongs to it. Null, with a warning, when the translation is not installed.
QTranslator *ZelLoadQtTranslation(QCoreApplication *application = nullptr);
