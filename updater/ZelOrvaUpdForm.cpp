#include "updater/ZelOrvaUpdForm.h"

#include "foundation/ZelButtonPanel.h"
#include "kernel/ZelAppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

// Q_INIT_RESOURCE declares its function in the enclosing namespace: keep it global.
static void initResources() { Q_INIT_RESOURCE(updater); }

TZelOrvaUpdForm::TZelOrvaUpdForm(QWidget *owner) : TZelRibbonForm(owner)
{
    initResources();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetWindowPosition(poScreenCenter);
    const QPixmap picture(QStringLiteral(":/Pictures/Connect"));

    Image = new QLabel(this);
    Image->setPixmap(picture);
    Image->setGeometry(0, 0, picture.width(), picture.height());
    setFixedSize(picture.size());

    StatusLabel = new QLabel(QStringLiteral("..."), this);
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setStyleSheet(QStringLiteral("background-color: #808080; color: white; font-weight: bold;"));
    ZelSetAutoSize(StatusLabel, true);
    AnchorControl(StatusLabel, akLeft, 0, this, asrLeft);
    AnchorControl(StatusLabel, akRight, 0, this, asrRight);
    AnchorControl(StatusLabel, akBottom, 0, this, asrBottom);

    BuildLabel = new QLabel(QStringLiteral("Сборка: ") + TZelAppInfo().GetFileVersion(), this);
    BuildLabel->setStyleSheet(QStringLiteral("background: transparent; color: white; font-weight: bold;"));
    ZelSetAutoSize(BuildLabel, true);
    AnchorControl(BuildLabel, akLeft, 5, this, asrLeft);
    AnchorControl(BuildLabel, akRight, 5, this, asrRight);
    AnchorControl(BuildLabel, akTop, 5, this, asrTop);
    ZelAlignControls(this);
}

void TZelOrvaUpdForm::SetStatus(const QString &text)
{
    StatusLabel->setText(text);
    emit StatusShown(text);
    repaint();
    QCoreApplication::processEvents();
}

QString TZelOrvaUpdForm::Status() const
{
    return StatusLabel->text();
}
