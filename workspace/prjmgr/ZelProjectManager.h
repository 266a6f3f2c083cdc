#pragma once
// The project manager window: the workspace owns it, and it opens what the user chose through
// the workspace's open callback. This first form only carries the callback.
#include "foundation/ZelRibbon.h"

#include <QString>
#include <functional>

// sender, kind (1 object, 2 document), key, file key (the chosen revision), type id.
using TZelProjectOpenEvent =
    std::function<void(QObject *sender, int kind, qint64 key, qint64 fileKey, const QString &typeId)>;

class TZelProjectManagerForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelProjectManagerForm(QWidget *owner = nullptr);

    TZelProjectOpenEvent OnOpen;
    // Hands the choice to the open callback, as the manager's tree does on a double click.
    void OpenItem(int kind, qint64 key, qint64 fileKey, const QString &typeId);
};
