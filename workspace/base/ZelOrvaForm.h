#pragma once
// The workspace's unit-form base and the descriptor of what it shows, which the ribbon reads.
#include "kernel/ZelAppMainForm.h"

#include <QString>
#include <memory>

class TZelDoc;

// What the active workspace form shows.
class TZelOrvaActiveObject
{
public:
    TZelOrvaActiveObject() { Clear(); }
    void Clear();

    qint64 FileUK = 0;     // key of the open document file (revision); 0 when none
    int Kind = 0;          // 1 object, 2 document, 0 nothing
    TZelDoc *Doc = nullptr; // document control of the active tab; not owned
    QString TypeID;
    qint64 UK = 0;
};

// The workspace's unit-form base: a form that can describe its active object.
class TZelOrvaForm : public TZelAppUnitForm
{
    Q_OBJECT
public:
    using TZelAppUnitForm::TZelAppUnitForm;
    // Writes the empty values by default.
    virtual void DescribeActiveObject(TZelOrvaActiveObject &object);
    // The descriptor when it names a document control, else null.
    std::shared_ptr<TZelOrvaActiveObject> GetActiveObject();
};
