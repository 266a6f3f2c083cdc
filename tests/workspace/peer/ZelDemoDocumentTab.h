#pragma once
// The demo document "ТП-1" as the programs run by the tests open it: the way a user does, through
// the project manager's open callback, in a tab of the main window's project form.
#include "data/ZelDBDocument.h"
#include "data/ZelItemRef.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QString>

// The demo document's key in the form's database.
inline qint64 ZelDemoDocumentKey(TZelProjectForm *work)
{
    return work->Documents().FindDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"));
}

// Opens its latest revision and gives its tab; null when no tab opened.
inline TZelTabSheet *ZelOpenDemoDocumentTab(TZelProjectForm *work)
{
    TZelDBDocument &docs = work->Documents();
    const qint64 key = ZelDemoDocumentKey(work);
    work->ProjectManagerForm->Manager->OnOpen(nullptr, {TZelItemKind::Document, key, docs.GetLastFile(key), QStringLiteral("ТП")});
    return work->FindTab(TZelItemKind::Document, key);
}
