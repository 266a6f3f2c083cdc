#pragma once
// The workspace's unit-form base and the descriptor of what it shows, which the ribbon reads.
#include "data/ZelItemRef.h"
#include "kernel/ZelAppMainForm.h"

#include <QString>
#include <memory>

class TZelDoc;

// What the active workspace form shows.
// The item of the active tab (kind TZelItemKind::None for nothing; the file key is the open revision's, 0
// when none) and its document control.
class TZelOrvaActiveObject : public TZelItemRef
{
public:
    TZelOrvaActiveObject() { Clear(); }
    void Clear();

    TZelDoc *Doc = nullptr; // document control of the active tab; not owned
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
