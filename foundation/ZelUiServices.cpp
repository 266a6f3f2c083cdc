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
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QXmlStreamReader>

QString ZelExceptionMessage(const std::exception &e)
{
    if (auto *z = dynamic_cast<const TZelException *>(&e))
        return z->Message();
    return QString::fromUtf8(e.what());
}

QWidget *ZelShownOwnerWindow(QWidget *owner)
{
    if (!owner)
        return nullptr;
    for (QWidget *w = owner->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->isVisible() && !w->isMinimized())
            return w;
    return QApplication::activeWindow();
}

namespace {

// What the window manager's frame adds around the client area; nothing before it framed it.
QMargins frameMarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// A box or dialog of a window that is not on screen (yet) goes with the one that is, so that
// Qt centres it there and not over the hidden window's place.
QWidget *shownOwner(QWidget *owner)
{
    return owner && !owner->window()->isVisible() ? ZelShownOwnerWindow(owner) : owner;
}

} // namespace

void ZelCentreOverOwner(QWidget *dialog)
{
    if (!dialog || !dialog->isWindow() || !dialog->parentWidget())
        return;
    QWidget *over = ZelShownOwnerWindow(dialog->parentWidget());
    if (!over || over == dialog)
        return;
    // Before its first show the dialog's frame is unknown: the owner's, drawn by the same window
    // manager, stands in for it.
    const QMargins seen = frameMarginsOf(dialog);
    const QMargins frame = seen.isNull() ? frameMarginsOf(over) : seen;
    QRect box(QPoint(), dialog->size().grownBy(frame));
    box.moveCenter(over->frameGeometry().center());
    QScreen *screen = over->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        box.moveRight(std::min(box.right(), area.right()));
        box.moveBottom(std::min(box.bottom(), area.bottom()));
        box.moveLeft(std::max(box.left(), area.left()));
        box.moveTop(std::max(box.top(), area.top()));
        if (dialog->screen() != screen)
            dialog->setScreen(screen);
    }
    // Until the window manager has framed the window once, Qt's move places the client area
    // (the frame then grows around it); afterwards it places the frame.
    dialog->move(seen.isNull() ? box.topLeft() + QPoint(frame.left(), frame.top()) : box.topLeft());
}

namespace {

// Qt centres a dialog on its owner's client area and takes the frame's corner for the client's,
// so under a window manager it stands a title bar too high: every dialog of the service is
// placed over its owner once Qt has sized it.
template <class Dialog>
class TZelCentred : public Dialog
{
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent *e) override
    {
        Dialog::showEvent(e);
        if (!e->spontaneous())
            ZelCentreOverOwner(this);
    }
};

// The same for a dialog shown modally through the service: placed as it is shown, after Qt
// sized it and before the window manager sees it.
class TZelCentreOnShow : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            ZelCentreOverOwner(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

QMessageBox::StandardButton TZelUiServices::MessageBox(QWidget *owner, const QString &caption, const QString &text,
                                                       QMessageBox::Icon icon,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    TZelCentred<QMessageBox> box(icon, caption, text, buttons, shownOwner(owner));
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

namespace {

const QLocale &russian()
{
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// The Russian comment of a MIME type, from the type's own file of the shared MIME database
// (Qt gives the comment only in the process's default language); empty when there is none.
QString russianMimeComment(const QString &mimeName)
{
    static QHash<QString, QString> known;
    if (const auto found = known.constFind(mimeName); found != known.constEnd())
        return *found;
    QString comment;
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("mime/") + mimeName + QStringLiteral(".xml"));
    QFile xml(file);
    // A type's file is small; a larger one is none of the database's.
    if (!file.isEmpty() && QFileInfo(file).isFile() && xml.size() < (1 << 20) && xml.open(QIODevice::ReadOnly)) {
        QXmlStreamReader reader(&xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("comment") &&
                reader.attributes().value(QLatin1String("xml:lang")) == QLatin1String("ru")) {
                comment = reader.readElementText();
                break;
            }
        }
    }
    known.insert(mimeName, comment);
    return comment;
}

// The size, type and date columns of the file dialogs, written as the rest of the system
// writes them: Russian names, the system's date format.
class TZelRussianFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : ZelFileSizeText(files->size(source));
        case 2:
            return ZelFileTypeText(info);
        default:
            return files->lastModified(source).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        }
    }
};

enum class TZelFileDialogKind
{
    Open,
    OpenMany,
    Save
};

// The file dialogs are Qt's own, never the desktop's, so that every text in them is Russian
// whatever the session's language.
// The type and date columns take their texts whole: Qt sizes them for its own short English
// texts. A column the user made wider stays so.
void fitFileColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>();
    auto *files = dialog.findChild<QFileSystemModel *>();
    if (!view || !files)
        return;
    auto fit = [view] {
        QHeaderView *header = view->header();
        const QFontMetrics metrics(view->font());
        // The date is always written the same way; the widest digit stands for every digit.
        const int date = metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 2 * metrics.averageCharWidth();
        const QAbstractItemView *rows = view; // the tree's own measure, public here
        const int wanted[] = {0, 0, rows->sizeHintForColumn(2), std::max(date, rows->sizeHintForColumn(3))};
        for (int column = 2; column <= 3 && column < header->count(); ++column)
            if (header->sectionSize(column) < wanted[column])
                header->resizeSection(column, wanted[column]);
    };
    fit();
    // The rows of a folder arrive after it is opened, and with them the type names.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view, fit] { QTimer::singleShot(0, view, fit); });
}

QStringList runFileDialog(TZelFileDialogKind kind, QWidget *owner, const QString &caption, const QString &dir,
                          const QString &filter, QString *selectedFilter, const QString &defaultSuffix = QString(),
                          bool confirmOverwrite = true)
{
    TZelCentred<QFileDialog> dialog(shownOwner(owner), caption, dir, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TZelRussianFileColumns(&dialog));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    fitFileColumns(dialog);
    dialog.setAcceptMode(kind == TZelFileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == TZelFileDialogKind::Save       ? QFileDialog::AnyFile
                       : kind == TZelFileDialogKind::OpenMany ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

} // namespace

QString ZelFileSizeText(qint64 bytes)
{
    static const char *const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024)
        return russian().toString(bytes) + QStringLiteral(" Б");
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return russian().toString(value, 'f', 1) + u' ' + QString::fromUtf8(units[unit]);
}

QString ZelFileTypeText(const QFileInfo &info)
{
    if (info.isRoot())
        return QStringLiteral("Диск");
    if (info.isDir())
        return QStringLiteral("Папка");
    const QString comment = russianMimeComment(QMimeDatabase().mimeTypeForFile(info).name());
    if (!comment.isEmpty())
        return comment;
    return info.suffix().isEmpty() ? QStringLiteral("Файл")
                                   : QStringLiteral("Файл «%1»").arg(info.suffix().toUpper());
}

QString TZelUiServices::OpenFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return runFileDialog(TZelFileDialogKind::Open, owner, caption, dir, filter, nullptr).value(0);
}

QStringList TZelUiServices::OpenFileNames(QWidget *owner, const QString &caption, const QString &dir,
                                          const QString &filter)
{
    return runFileDialog(TZelFileDialogKind::OpenMany, owner, caption, dir, filter, nullptr);
}

QString TZelUiServices::SaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                                     const QString &defaultSuffix, bool confirmOverwrite)
{
    return runFileDialog(TZelFileDialogKind::Save, owner, caption, dir, filter, nullptr, defaultSuffix,
                         confirmOverwrite)
        .value(0);
}

QString TZelUiServices::OpenFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                             const QString &filter, QString *selectedFilter)
{
    return runFileDialog(TZelFileDialogKind::Open, owner, caption, dir, filter, selectedFilter).value(0);
}

QString TZelUiServices::SaveFileNameFiltered(QWidget *owner, const QString &caption, const QString &dir,
                                             const QString &filter, QString *selectedFilter)
{
    return runFileDialog(TZelFileDialogKind::Save, owner, caption, dir, filter, selectedFilter).value(0);
}

QColor TZelUiServices::ChooseColor(QWidget *owner, const QColor &initial)
{
    TZelCentred<QColorDialog> dialog(initial, shownOwner(owner));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

int TZelUiServices::ExecModal(QDialog *dialog)
{
    TZelCentreOnShow centre;
    dialog->installEventFilter(&centre);
    const int result = dialog->exec();
    dialog->removeEventFilter(&centre);
    return result;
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
