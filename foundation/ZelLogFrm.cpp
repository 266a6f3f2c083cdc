/*
 * Shows messages in a scrolling text area above one button; a click goes through InfoClick, which
 * asks OnInformation for lines and passes them to AddLines.
 */
#include "foundation/ZelLogFrm.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelResStrings.h"

#include <QPlainTextEdit>
#include <QPushButton>

TZelLogForm::TZelLogForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setObjectName(QStringLiteral("LOGFORM"));
    setWindowTitle(rsmessages);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(640, 480);

    m_infoButton = new QPushButton(rsinfo, this);
    m_infoButton->setAutoDefault(false);
    connect(m_infoButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { InfoClick(); }); });
    m_text = new QPlainTextEdit(this);
    // With wrapping off a long message stays on one line, hence the permanent horizontal scroll
    // bar.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    ZelSetAutoSize(m_infoButton, true);
    AnchorControl(m_infoButton, akLeft, 0, this, asrCenter);
    AnchorControl(m_infoButton, akBottom, 8, this, asrBottom);
    AnchorControl(m_text, akLeft, 0, this, asrLeft);
    AnchorControl(m_text, akTop, 0, this, asrTop);
    AnchorControl(m_text, akRight, 0, this, asrRight);
    AnchorControl(m_text, akBottom, 8, m_infoButton, asrTop);
}

TZelLogForm::~TZelLogForm() = default;

void TZelLogForm::AddLines(const QStringList &lines)
{
    // Each list entry starts a new paragraph; an empty list changes nothing.
    for (const QString &line : lines)
        m_text->appendPlainText(line);
}

void TZelLogForm::InfoClick()
{
    if (!OnInformation)
        return;
    // The handler fills this local list by reference; its lines reach the text area after it has
    // returned.
    QStringList lines;
    OnInformation(this, lines);
    AddLines(lines);
}
