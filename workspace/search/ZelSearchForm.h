#pragma once
// The modal search window "Поиск": picks one object or document, or one revision of a
// document, from a list built like the project manager's. The caller's selection callback
// decides whether a pick is acceptable; an accepted pick closes the window with OK.
#include "foundation/ZelRibbon.h"

#include <QString>
#include <functional>

class TZelConnection;
class TZelSearchManager;

// sender (the search manager), kind (a TZelItemKind), accept (starts as the pick sets it),
// type id, file key (0 when a row was picked), key.
using TZelSearchChooseEvent =
    std::function<void(QObject *sender, int kind, bool &accept, const QString &typeId, qint64 fileKey, qint64 key)>;

class TZelSearchForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    explicit TZelSearchForm(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    ~TZelSearchForm() override;

    // kinds: bit n stands for kind n (2 objects, 4 documents, 6 both). False when nothing could
    // be built (no settings, no connection, no viewable type of those kinds).
    bool SetKinds(bool showRevisions, int kinds);

    qint64 ChosenKey = 0;
    qint64 ChosenFileKey = 0;
    int ChosenKind = 0;
    QString ChosenTypeId;
    TZelSearchChooseEvent OnChoose;

    TZelSearchManager *Manager() const { return m_manager; }

    void ApplyStyle() override;
    // The manager's pick: asks OnChoose; an accepted pick is kept in the Chosen fields and
    // closes the window with OK, a refused one leaves it open.
    void ChooseItem(QObject *sender, int kind, bool &accept, const QString &typeId, qint64 fileKey, qint64 key);

private:
    TZelSearchManager *m_manager = nullptr;
};

// Opens the search window modally for the given kinds with the callback; true when a pick was
// accepted (the form's Chosen fields are then copied into the out values when given). The window
// shows even when nothing could be built, with nothing to pick then.
bool ZelRunSearch(QWidget *owner, TZelConnection *connection, bool showRevisions, int kinds,
                  const TZelSearchChooseEvent &onChoose, qint64 *key = nullptr, qint64 *fileKey = nullptr,
                  int *kind = nullptr, QString *typeId = nullptr);
