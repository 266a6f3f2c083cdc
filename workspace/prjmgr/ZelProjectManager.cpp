#include "workspace/prjmgr/ZelProjectManager.h"

TZelProjectManagerForm::TZelProjectManagerForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setObjectName(QStringLiteral("PrjMgrForm"));
    setWindowFlag(Qt::Window);
}

void TZelProjectManagerForm::OpenItem(int kind, qint64 key, qint64 fileKey, const QString &typeId)
{
    if (OnOpen)
        OnOpen(this, kind, key, fileKey, typeId);
}
