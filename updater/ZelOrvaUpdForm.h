#pragma once
// The update utility's one window: a picture, the build and the current step. It has no
// buttons and asks nothing; the utility runs no message loop, so SetStatus repaints at once.
#include "foundation/ZelRibbon.h"

#include <QFont>
#include <QString>

class QLabel;

class TZelOrvaUpdForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelOrvaUpdForm(QWidget *owner = nullptr);

    void SetStatus(const QString &text);
    QString Status() const;

    QLabel *Image = nullptr;
    QLabel *StatusLabel = nullptr;
    QLabel *BuildLabel = nullptr;

signals:
    // Every status shown, in order.
    void StatusShown(const QString &text);

private:
    void FitStatus();

    QFont m_statusFont;
};
