/*
 * Two small modal forms that take one or two lines of text and report the outcome through the
 * modal result. Each form installs itself as event filter on its edit boxes and hands key presses
 * to the shared EditKeyPress, which clicks the real buttons, so keyboard and mouse end in the same
 * handlers. The first form decides by itself whether OK may close it; the second leaves that to
 * its OnConfirm callback and also keeps its bounds in the settings.
 */
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppKernel.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int DescriptionLimit = 150;

QFrame *newBevel(QWidget *parent)
{
    // A line along the bevel's top, as over a row of dialog buttons.
    auto *bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::NoFrame);
    auto *line = new QFrame(bevel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Far wider than the forms here on purpose: a child is clipped to its parent, so the line
    // spans the bevel at any usual width without being resized along with it.
    line->setGeometry(0, 0, 4000, 2);
    return bevel;
}

} // namespace

// Return is the main key and Enter the one on the keypad. The key counts as taken even if the
// click has no effect, for instance when OkClick refuses an empty text, so the edit box does not
// see it either.
bool TZelProjectManagerDescriptionForm::EditKeyPress(QWidget *, QPushButton *ok, QPushButton *cancel, int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ok->click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancel->click();
        return true;
    }
    return false;
}

TZelProjectManagerDescriptionForm::TZelProjectManagerDescriptionForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rsdescription);
    m_bevel = newBevel(this);
    m_cancel = new QPushButton(rscancel, this);
    m_ok = new QPushButton(rsok, this);
    m_edit = new QLineEdit(this);
    // With auto-default off neither button claims Enter for itself; the event filter alone decides
    // what the key does in the edit box.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    m_edit->installEventFilter(this);

    AnchorControl(m_edit, akLeft, 10, this, asrLeft);
    AnchorControl(m_edit, akTop, 10, this, asrTop);
    AnchorControl(m_edit, akRight, 10, this, asrRight);
    AnchorControl(m_cancel, akRight, 10, this, asrRight);
    AnchorControl(m_cancel, akBottom, 10, this, asrBottom);
    // Tied to the left edge of Cancel and not to the form, so OK keeps its gap of 10 whatever
    // width the caption gives Cancel.
    AnchorControl(m_ok, akRight, 10, m_cancel, asrLeft);
    AnchorControl(m_ok, akBottom, 10, this, asrBottom);
    // The 20 is the gap of 10 below the buttons plus the same above them: buttons 24 high give a
    // bevel of 44.
    m_bevel->setFixedHeight(m_ok->sizeHint().height() + 20);
    AnchorControl(m_bevel, akLeft, 0, this, asrLeft);
    AnchorControl(m_bevel, akRight, 0, this, asrRight);
    AnchorControl(m_bevel, akBottom, 0, this, asrBottom);
    // The bevel covers the area of the buttons, so it must lie beneath them or it would hide them
    // and take their clicks.
    m_bevel->lower();
    // The 20 is the margin of 10 above and below the edit box: an edit 22 high and a bevel of 44
    // give a form 86 high.
    setFixedSize(400, m_edit->sizeHint().height() + m_bevel->height() + 20);
    SetWindowPosition(poScreenCenter);
    ZelAlignControls(this);
    // The user types at once; the buttons come after the text in the focus chain.
    ZelFocusFirst({m_edit, m_ok, m_cancel});
}

void TZelProjectManagerDescriptionForm::OkClick()
{
    // Only a text with no characters at all is refused, and the window then stays open; spaces
    // alone pass.
    if (m_edit->text().isEmpty())
        return;
    SetModalResult(mrOk);
}

QString TZelProjectManagerDescriptionForm::GetDescription() const
{
    // Counted in code points because a character outside the basic plane takes two QChars, and a
    // cut between them would leave half a character. 149 letters and two emoji are 153 QChars but
    // 151 points; the result keeps the letters and the first emoji whole.
    const QList<uint> points = m_edit->text().toUcs4();
    if (points.size() <= DescriptionLimit)
        return m_edit->text();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), DescriptionLimit);
}

void TZelProjectManagerDescriptionForm::SetDescription(const QString &text)
{
    // The text is not shortened here; the limit applies only when GetDescription reads it back.
    m_edit->setText(text);
}

bool TZelProjectManagerDescriptionForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event, so a key that pressed a button does not reach the edit box as
    // well.
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        EditKeyPress(this, m_ok, m_cancel, static_cast<QKeyEvent *>(event)->key()))
        return true;
    return TZelRibbonForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TZelProjectManagerWcrItemForm::TZelProjectManagerWcrItemForm(QWidget *owner) : TZelRibbonForm(owner)
{
    constexpr int spacing = 8;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ZelColorToQColor(ZelRibbonStyleManager().GetAppColor()));
    setPalette(palette);
    // Must be set before ReadForm at the end, which finds the saved bounds by this name.
    setObjectName(QStringLiteral("PRJMGRFORMWCRITEM"));
    setWindowTitle(rsadd + QLatin1Char('/') + rschange);
    // The form does not interpret the level; it only hands it to OnConfirm, so the caller sets it
    // before showing the window.
    Level = -1;

    m_bevel = newBevel(this);
    m_cancel = new QPushButton(rscancel, this);
    m_ok = new QPushButton(rsok, this);
    IdEdit = new QLineEdit(this);
    NameEdit = new QLineEdit(this);
    m_idLabel = new QLabel(QStringLiteral("Обозначение"), this);
    m_nameLabel = new QLabel(QStringLiteral("Наименование"), this);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    IdEdit->installEventFilter(this);
    NameEdit->installEventFilter(this);

    const int width = 540;
    const int editWidth = width - 2 * spacing;
    int y = spacing;
    // Stacks each label 2 above its edit, with a full spacing after the first pair. With labels 16
    // and edits 22 high, the tops are 8, 26, 56 and 74.
    for (QWidget *w : {static_cast<QWidget *>(m_idLabel), static_cast<QWidget *>(IdEdit),
                       static_cast<QWidget *>(m_nameLabel), static_cast<QWidget *>(NameEdit)}) {
        w->setGeometry(spacing, y, editWidth, w->sizeHint().height());
        y += w->height() + (w == IdEdit ? spacing : 2);
    }
    const int bevelHeight = m_ok->sizeHint().height() + 2 * spacing;
    m_bevel->setFixedHeight(bevelHeight);
    AnchorControl(m_bevel, akLeft, 0, this, asrLeft);
    AnchorControl(m_bevel, akRight, 0, this, asrRight);
    AnchorControl(m_bevel, akBottom, 0, this, asrBottom);
    m_bevel->lower();
    AnchorControl(m_cancel, akRight, spacing, this, asrRight);
    AnchorControl(m_cancel, akBottom, spacing, this, asrBottom);
    AnchorControl(m_ok, akRight, spacing, m_cancel, asrLeft);
    AnchorControl(m_ok, akBottom, spacing, this, asrBottom);
    // QRect::bottom() is the last row inside the rectangle, hence the 1. With the last edit at 74
    // and 22 high, bottom() is 95, and a bevel of 40 gives 95 + 1 + 8 + 40 = 144.
    resize(width, NameEdit->geometry().bottom() + 1 + spacing + bevelHeight);
    ZelAlignControls(this);
    ZelFocusFirst({IdEdit, NameEdit, m_ok, m_cancel});
    // Read last, so that saved bounds replace the size just computed.
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config())
        kernel->Config()->ReadForm(this);
}

// Writes the bounds whichever way the window was closed, with OK or with Cancel.
TZelProjectManagerWcrItemForm::~TZelProjectManagerWcrItemForm()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config())
        kernel->Config()->WriteForm(this);
}

void TZelProjectManagerWcrItemForm::OkClick()
{
    // Without a callback nobody can accept the values, so OK does nothing and the window stays
    // open.
    if (!OnConfirm)
        return;
    // Starts as false, so the callback has to accept explicitly. If it does not, the window stays
    // open with the typed texts, ready to be corrected.
    bool ok = false;
    OnConfirm(this, IdEdit->text(), NameEdit->text(), Level, ok);
    if (ok) {
        SetModalResult(mrOk);
    }
}

bool TZelProjectManagerWcrItemForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == IdEdit || watched == NameEdit) && event->type() == QEvent::KeyPress &&
        TZelProjectManagerDescriptionForm::EditKeyPress(this, m_ok, m_cancel, static_cast<QKeyEvent *>(event)->key()))
        return true;
    return TZelRibbonForm::eventFilter(watched, event);
}
