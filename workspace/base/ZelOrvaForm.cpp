/*
 * Builds the descriptor of what a form shows; it stays empty, and is then withheld, unless a
 * derived form fills in the document control.
 */
#include "workspace/base/ZelOrvaForm.h"

void TZelOrvaActiveObject::Clear()
{
    static_cast<TZelItemRef &>(*this) = TZelItemRef();
    Doc = nullptr;
}

void TZelOrvaForm::DescribeActiveObject(TZelOrvaActiveObject &object)
{
    object.Clear();
}

std::shared_ptr<TZelOrvaActiveObject> TZelOrvaForm::GetActiveObject()
{
    auto object = std::make_shared<TZelOrvaActiveObject>();
    DescribeActiveObject(*object);
    if (!object->Doc)
        return nullptr;
    return object;
}
