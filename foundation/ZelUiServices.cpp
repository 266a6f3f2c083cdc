#include "foundation/ZelUiServices.h"
#include "foundation/ZelException.h"
#include "foundation/ZelSignals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QThread>

QString ZelExceptionMessage(const std::exception &e)
{
    if (auto *z = dynamic_cast<const TZelException *>(&e))
        return z->Message();
    return QString::fromUtf8(e.what());
}

QMessageBox::StandardButton TZelUiServices::MessageBox(QWidget *owner, const QString &caption, const QString &text,
                                                       QMessageBox::Icon icon,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setDefaultButton(defaultButton);
    box.exec();
    if (QAbstractButton *clicked = box.clickedButton())
        return box.standardButton(clicked);
    // Ended without an answer (a termination signal): the answer that changes nothing.
    for (const QMessageBox::StandardButton safe : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort,
                                                   QMessageBox::Ignore, QMessageBox::Ok, QMessageBox::Close})
        if (buttons.testFlag(safe))
            return safe;
    return QMessageBox::NoButton;
}

QString TZelUiServices::OpenFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(owner, caption, dir, filter);
}

QStringList TZelUiServices::OpenFileNames(QWidget *owner, const QString &caption, const QString &dir,
                                          const QString &filter)
{
    return QFileDialog::getOpenFileNames(owner, caption, dir, filter);
}

QString TZelUiServices::SaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(owner, caption, dir, filter);
}

QString TZelUiServices::OpenFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                             const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getOpenFileName(owner, caption, dir, filter, selectedFilter);
}

QString TZelUiServices::SaveFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                             const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(owner, caption, dir, filter, selectedFilter);
}

QColor TZelUiServices::ChooseColor(QWidget *owner, const QColor &initial)
{
    return QColorDialog::getColor(initial, owner);
}

int TZelUiServices::ExecModal(QDialog *dialog)
{
    return dialog->exec();
}

QDateTime TZelUiServices::Now()
{
    return QDateTime::currentDateTime();
}

void TZelUiServices::Sleep(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && !ZelQuitRequested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(std::min<qint64>(20, std::max<qint64>(0, deadline.remainingTime())));
    }
}

namespace {
QString &appCaption()
{
    static QString caption;
    return caption;
}

std::unique_ptr<TZelUiServices> &current()
{
    static std::unique_ptr<TZelUiServices> services = std::make_unique<TZelUiServices>();
    return services;
}
} // namespace

QString ZelAppCaption()
{
    return appCaption().isEmpty() ? QCoreApplication::applicationName() : appCaption();
}

void ZelSetAppCaption(const QString &caption)
{
    appCaption() = caption;
}

TZelUiServices &ZelUi()
{
    return *current();
}

std::unique_ptr<TZelUiServices> SetZelUi(std::unique_ptr<TZelUiServices> services)
{
    if (!services)
        services = std::make_unique<TZelUiServices>();
    std::swap(current(), services);
    return services;
}

void ZelShowError(QWidget *owner, const QString &caption, const QString &text)
{
    ZelUi().MessageBox(owner, caption, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

void ZelShowInfo(QWidget *owner, const QString &caption, const QString &text)
{
    ZelUi().MessageBox(owner, caption, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void ZelShowWarning(QWidget *owner, const QString &caption, const QString &text)
{
    ZelUi().MessageBox(owner, caption, text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

bool ZelAskYesNo(QWidget *owner, const QString &caption, const QString &text)
{
    return ZelUi().MessageBox(owner, caption, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) == QMessageBox::Yes;
}

QMessageBox::StandardButton ZelAskYesNoCancel(QWidget *owner, const QString &caption, const QString &text)
{
    return ZelUi().MessageBox(owner, caption, text, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}
