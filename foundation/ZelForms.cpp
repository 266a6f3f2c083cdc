/*
 * Builds a small dialog with one text field above a find and a cancel button, and ends it with
 * mrOk only when the field holds text. A click on the find button runs findClick. Enter and Escape
 * in the field are caught by eventFilter and turned into clicks on the panel's buttons, so
 * keyboard and mouse take the same path.
 */
#include "foundation/ZelForms.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TZelFindForm::TZelFindForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rssearch);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
    resize(400, 120);

    m_panel = new TZelButtonPanel(this);
    // eventFilter clicks the panel's buttons by index, 0 for Enter and 1 for Escape, so a change
    // of these styles has to be matched there.
    m_panel->SetStyles({bpiFind, bpiCancel});
    m_panel->OnButtonFindClick = [this](TZelButtonPanel *) { findClick(); };
    m_edit = new QLineEdit(this);
    m_edit->installEventFilter(this);
    m_label = new QLabel(rsfind, this);

    ZelSetAutoSize(m_label, true);
    ZelSetAutoSize(m_edit, true);
    AnchorControl(m_label, akLeft, 10, this, asrLeft);
    AnchorControl(m_label, akRight, 10, this, asrRight);
    AnchorControl(m_label, akTop, 10, this, asrTop);
    AnchorControl(m_edit, akTop, 10, m_label, asrBottom);
    AnchorControl(m_edit, akLeft, 0, m_label, asrLeft);
    AnchorControl(m_edit, akRight, 0, m_label, asrRight);
    AnchorControl(m_panel, akLeft, 0, this, asrLeft);
    AnchorControl(m_panel, akRight, 0, this, asrRight);
    AnchorControl(m_panel, akBottom, 0, this, asrBottom);
    setMinimumWidth(m_panel->minimumWidth());
}

TZelFindForm::~TZelFindForm() = default;

QString TZelFindForm::FindText() const
{
    return m_edit->text();
}

void TZelFindForm::SetFindText(const QString &text)
{
    m_edit->setText(text);
}

// Nothing is trimmed, so a single space counts as text. An empty field sets no modal result, and
// the focus goes back to it after the message.
void TZelFindForm::findClick()
{
    if (!m_edit->text().isEmpty()) {
        SetModalResult(mrOk);
        return;
    }
    ZelShowInfo(ZelApplicationMainForm(), rsfind, rserrfieldisempty);
    m_edit->setFocus();
}

// Returning true consumes the key, so neither the field nor the form handles it a second time.
bool TZelFindForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_panel->GetButton(0)->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_panel->GetButton(1)->click();
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}
