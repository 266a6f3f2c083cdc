#include "workspace/base/ZelOrvaForm.h"

void TZelOrvaActiveObject::Clear()
{
    FileUK = 0;
    Kind = 0;
    Doc = nullptr;
    TypeID.clear();
    UK = 0;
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
