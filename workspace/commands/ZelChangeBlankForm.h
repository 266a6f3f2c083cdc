#pragma once
// The chooser of one of the blanks a document type offers.
#include <QDialog>
#include <QString>

class QPushButton;
class TZelConnection;
class TZelTreeList;

struct TBlankItem
{
    QString BNK_ID;
    QString BNK_NAME;
    int BNK_VERSION = 0;
};

class TZelOrvaFormChangeBlank : public QDialog
{
    Q_OBJECT
public:
    // The statements run on the connection (the kernel's when null).
    explicit TZelOrvaFormChangeBlank(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    ~TZelOrvaFormChangeBlank() override;

    // The type's blanks in their order, the current one (ids compared upper-cased) focused;
    // True also when the type has none.
    bool LoadBlanks(const QString &typeId, const QString &currentBlankId);
    // The focused blank's id; empty when nothing is focused.
    QString GetSelectedBlankId() const;
    // Closes with OK only when a blank is focused.
    virtual void OkClick();
    virtual void TreeDblClick();

    TZelTreeList *BlankTree = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    QString columnKey(int index) const;

    TZelConnection *m_connection = nullptr;
};
