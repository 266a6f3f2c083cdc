#include "workspace/search/ZelSearchForm.h"

// Placeholder until the search manager lands: the window builds nothing.
TZelSearchForm::TZelSearchForm(QWidget *owner, TZelConnection *) : TZelRibbonForm(owner)
{
    setWindowTitle(QStringLiteral("Поиск"));
    setObjectName(QStringLiteral("SearchForm"));
}

TZelSearchForm::~TZelSearchForm() = default;

bool TZelSearchForm::SetKinds(bool, int)
{
    return false;
}

void TZelSearchForm::chooseItem(QObject *sender, int kind, bool &accept, const QString &typeId, qint64 fileKey,
                                qint64 key)
{
    if (OnChoose)
        OnChoose(sender, kind, accept, typeId, fileKey, key);
    if (!accept)
        return;
    ChosenKey = key;
    ChosenFileKey = fileKey;
    ChosenKind = kind;
    ChosenTypeId = typeId;
    accept = true;
}

bool ZelRunSearch(QWidget *, TZelConnection *, bool, int, const TZelSearchChooseEvent &, qint64 *, qint64 *, int *,
                  QString *)
{
    return false;
}
