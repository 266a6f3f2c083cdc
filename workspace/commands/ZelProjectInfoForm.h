#pragma once
// The read-only window of what is known about the document of a workspace tab: type, names,
// versions, author and dates, the blank it is laid on and the blanks its type offers.
#include "foundation/ZelRibbon.h"

#include <QString>

class QPushButton;
class TZelBaseNode;
class TZelConnection;
class TZelTreeList;
struct TZelTabData;

struct TInfoTreeItem
{
    QString Name;
    QString Value;
};

class TZelProjectInfoForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    // The statements run on the connection (the kernel's when null).
    explicit TZelProjectInfoForm(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    ~TZelProjectInfoForm() override;

    // False without a tab record; else fills the tree.
    bool Fill(const TZelTabData *tab);
    // A root node when parent is null.
    TZelBaseNode *AddInfo(TZelBaseNode *parent, const QString &name, const QString &value);

    TZelTreeList *InfoTree = nullptr;
    QPushButton *CloseButton = nullptr;

private:
    TZelConnection *m_connection = nullptr;
};
