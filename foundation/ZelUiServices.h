#pragma once
// Message boxes, questions, file and colour dialogs, modal shows, the clock and sleeps all go
// through this one service, so that tests replace it and never block on a window or a real second.
#include <QColor>
#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class QDialog;
class QFileInfo;

class TZelUiServices
{
public:
    virtual ~TZelUiServices() = default;

    // A message box; buttons and the result are QMessageBox's standard buttons. A box ended
    // without an answer (a termination signal) gives the button that changes nothing: Cancel,
    // else No, else Ok.
    virtual QMessageBox::StandardButton MessageBox(QWidget *owner, const QString &caption, const QString &text,
                                                   QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton);
    // The file dialogs speak Russian whatever the session's language. Empty text when the user
    // cancels.
    virtual QString OpenFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter);
    virtual QStringList OpenFileNames(QWidget *owner, const QString &caption, const QString &dir, const QString &filter);
    // defaultSuffix (without its dot) is added to a name typed without one before the dialog
    // asks whether to replace an existing file, so that it asks about the file that will be
    // written; confirmOverwrite false leaves that question to the caller (which writes other
    // names than the one chosen).
    virtual QString SaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix = QString(), bool confirmOverwrite = true);
    // As OpenFileName and SaveFileName, with the filter entry *selectedFilter preselected; the
    // entry the user ended on comes back in it.
    virtual QString OpenFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                         const QString &filter, QString *selectedFilter);
    virtual QString SaveFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                         const QString &filter, QString *selectedFilter);
    // Invalid colour when the user cancels.
    virtual QColor ChooseColor(QWidget *owner, const QColor &initial);
    // Shows a dialog modally; QDialog::DialogCode or the dialog's own result.
    virtual int ExecModal(QDialog *dialog);
    virtual QDateTime Now();
    // Waits while processing pending events (the start window's one second, the updater's pauses);
    // a termination signal ends the wait.
    virtual void Sleep(int milliseconds);
};

// What the file dialogs show in their size and type columns: "512 Б", "1,5 МБ"; "Папка",
// the file type's Russian name.
QString ZelFileSizeText(qint64 bytes);
QString ZelFileTypeText(const QFileInfo &info);

// The service in force; never null.
TZelUiServices &ZelUi();
// Replaces the service (tests); returns the previous one. Passing null restores the default.
std::unique_ptr<TZelUiServices> SetZelUi(std::unique_ptr<TZelUiServices> services);

// The shown window that a dialog or box opened from owner belongs over: the owner's own window
// when it is on screen, else the nearest shown one up the chain of owners (a card refusing to
// open is not on screen yet, its owner is), else the active window; null when none is shown.
QWidget *ZelShownOwnerWindow(QWidget *owner);
// Puts a dialog that is about to be shown centred over the shown window it belongs to, with its
// whole frame on that window's screen. Does nothing for a window without an owner.
void ZelCentreOverOwner(QWidget *dialog);

// The caption of every message box of the system; the kernel sets its short caption here so
// that the foundation's own boxes carry it too. Until set: the application's name.
QString ZelAppCaption();
void ZelSetAppCaption(const QString &caption);

// Shorthands over ZelUi().MessageBox.
void ZelShowError(QWidget *owner, const QString &caption, const QString &text);
void ZelShowInfo(QWidget *owner, const QString &caption, const QString &text);
void ZelShowWarning(QWidget *owner, const QString &caption, const QString &text);
bool ZelAskYesNo(QWidget *owner, const QString &caption, const QString &text);
// Yes, No or Cancel.
QMessageBox::StandardButton ZelAskYesNoCancel(QWidget *owner, const QString &caption, const QString &text);
