#pragma once
// The modal search window "Поиск": picks one object or document, or one revision of a
// document, from a list built like the project manager's. The caller's selection callback
// decides whether a pick is acceptable; an accepted pick closes the window with OK.
#include "data/ZelItemRef.h"
#include "foundation/ZelRibbon.h"

#include <QString>
#include <functional>

class TZelConnection;
class TZelSearchManager;

// sender (the search manager), the pick (file key 0 when a row was picked), accept (starts as
// the pick sets it).
using TZelSearchChooseEvent = std::function<void(QObject *sender, const TZelItemRef &item, bool &accept)>;

// The bit of a kind in the kinds the search offers.
constexpr int ZelSearchKindBit(TZelItemKind kind)
{
    return 1 << int(kind);
}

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

    TZelItemRef Chosen;
    TZelSearchChooseEvent OnChoose;

    TZelSearchManager *Manager() const { return m_manager; }

    void ApplyStyle() override;
    // The manager's pick: asks OnChoose; an accepted pick is kept in Chosen and closes the
    // window with OK, a refused one leaves it open.
    void ChooseItem(QObject *sender, const TZelItemRef &item, bool &accept);

private:
    TZelSearchManager *m_manager = nullptr;
};

// Opens the search window modally for the given kinds with the callback; true when a pick was
// accepted (the form's Chosen is then copied into chosen when given). The window shows even when
// nothing could be built, with nothing to pick then.
bool ZelRunSearch(QWidget *owner, TZelConnection *connection, bool showRevisions, int kinds,
                  const TZelSearchChooseEvent &onChoose, TZelItemRef *chosen = nullptr);
