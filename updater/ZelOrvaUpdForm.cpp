#include "updater/ZelOrvaUpdForm.h"

#include "foundation/ZelButtonPanel.h"
#include "kernel/ZelAppInfo.h"

#include <QApplication>
#include <QFontMetrics>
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
    StatusLabel->setWordWrap(true);
    StatusLabel->setStyleSheet(QStringLiteral("background-color: #808080; color: white;"));
    QFont bold = StatusLabel->font();
    bold.setBold(true);
    m_statusFont = bold;
    ZelSetAutoSize(StatusLabel, true);
    AnchorControl(StatusLabel, akLeft, 0, this, asrLeft);
    AnchorControl(StatusLabel, akRight, 0, this, asrRight);
    AnchorControl(StatusLabel, akBottom, 0, this, asrBottom);

    BuildLabel = new QLabel(QStringLiteral("Сборка: ") + TZelAppInfo::New()->GetFileVersion(), this);
    BuildLabel->setStyleSheet(QStringLiteral("background: transparent; color: white; font-weight: bold;"));
    ZelSetAutoSize(BuildLabel, true);
    AnchorControl(BuildLabel, akLeft, 5, this, asrLeft);
    AnchorControl(BuildLabel, akRight, 5, this, asrRight);
    AnchorControl(BuildLabel, akTop, 5, this, asrTop);
    FitStatus();
}

void TZelOrvaUpdForm::FitStatus()
{
    // The whole text stays readable: on two lines at most, in a smaller font where even two
    // lines of the usual one are too narrow (a long package name has no blank to wrap at).
    const QString text = StatusLabel->text();
    const int width = this->width();
    constexpr int flags = Qt::AlignCenter | Qt::TextWordWrap;
    QFont font = m_statusFont;
    const int usual = QFontInfo(m_statusFont).pixelSize();
    const int least = std::min(usual, 7);
    QRect needed;
    for (int size = usual; size >= least; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        needed = metrics.boundingRect(QRect(0, 0, width, height()), flags, text);
        // Fewer than three lines: a glyph such as "_" reaches below the lines' own spacing.
        if (needed.width() <= width && needed.height() < 3 * metrics.lineSpacing())
            break;
    }
    StatusLabel->setFont(font);
    StatusLabel->setFixedHeight(std::min(needed.height() + 2, height()));
    ZelAlignControls(this);
}

void TZelOrvaUpdForm::SetStatus(const QString &text)
{
    StatusLabel->setText(text);
    FitStatus();
    emit StatusShown(text);
    repaint();
    QCoreApplication::processEvents();
}

QString TZelOrvaUpdForm::Status() const
{
    return StatusLabel->text();
}
