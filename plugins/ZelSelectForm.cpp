/*
 * Builds a modal pick window and the interface object through which a plug-in reaches it. The
 * constructor lays out the tool bar and tree, then routes button clicks, double clicks and the
 * finder's tree request to virtual methods. A plug-in gets the form and tree through the view, and
 * a confirmed pick ends as the modal result mrOk.
 */
#include "plugins/ZelSelectForm.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTreesExt.h"
#include "plugins/ZelInterfacedTrees.h"

#include <QPointer>
#include <QToolButton>

namespace {

class TZelSelectFormView : public TZelInterfacedObject<IZelSelectForm>
{
public:
    explicit TZelSelectFormView(TZelSelectForm *form) : m_form(form) {}

    TZelResult ZEL_STDCALL GetForm(IZelRibbonForm **result) noexcept override
    {
        return ZelGuardedCall([&] {
            TZelSelectForm *form = m_form.data();
            // Once the window is gone, a null pointer is passed on here, so the form is never
            // dereferenced.
            ZelPutInterface<IZelRibbonForm>(result, form ? form->RibbonFormInterface() : nullptr);
        });
    }
    TZelResult ZEL_STDCALL GetTree(IZelInterfacedTree **result) noexcept override
    {
        return ZelGuardedCall([&] {
            TZelSelectForm *form = m_form.data();
            ZelPutInterface<IZelInterfacedTree>(result, form ? form->Tree()->TreeInterface() : nullptr);
        });
    }

private:
    // Doesn't own the form: QPointer turns null when the form is destroyed, so a view that
    // outlives it can tell.
    QPointer<TZelSelectForm> m_form;
};

// `previous` is the control this one follows on the bar; null starts the row.
QToolButton *captionedToolButton(TZelRibbonPanelToolBar *toolBar, const QString &glyph, const QString &caption,
                                 QWidget *previous)
{
    QToolButton *button = AddToolButton(toolBar, QStringLiteral("24x24"), glyph, previous);
    button->setText(caption);
    button->setToolTip(caption);
    return button;
}

} // namespace

TZelSelectForm::TZelSelectForm(QWidget *owner)
    : TZelRibbonForm(owner), m_toolBar(new TZelRibbonPanelToolBar(this)), m_finder(new TZelTreeListFind(this)),
      m_tree(new TZelInterfacedTree(this)), m_view(new TZelSelectFormView(this))
{
    // The tool bar anchors itself along the top; the tree fills the rest.
    AnchorControl(m_tree, akTop, 0, m_toolBar, asrBottom);
    AnchorControl(m_tree, akLeft, 0, this, asrLeft);
    AnchorControl(m_tree, akRight, 0, this, asrRight);
    AnchorControl(m_tree, akBottom, 0, this, asrBottom);

    m_okButton = captionedToolButton(m_toolBar, QStringLiteral("Insert"), rsok, nullptr);
    TZelRibbonSeparator *separator = AddToolSeparator(m_toolBar, m_okButton);
    m_findButton = captionedToolButton(m_toolBar, QStringLiteral("Find"), rsfind, separator);
    m_findNextButton = captionedToolButton(m_toolBar, QStringLiteral("FindNext"), rsfindnext, m_findButton);
    // The lambdas call virtual methods, so an override in a derived form also handles the clicks.
    connect(m_okButton, &QToolButton::clicked, this, [this] { OkClick(); });
    connect(m_findButton, &QToolButton::clicked, this, [this] { Find(); });
    connect(m_findNextButton, &QToolButton::clicked, this, [this] { FindNext(); });

    // Added to the options already set, which stay on.
    m_tree->Header().SetOptions(m_tree->Header().Options() | hoMultiline | hoVariableHeight | hoFullWidth);
    m_tree->SetOptions(m_tree->Options() | tloFullRowSelect | tloHorzLine | tloVertLine);
    m_tree->OnDblClick = [this](TZelCustomTreeList *) { TreeDblClick(); };
    // The tree is asked for on request, not stored, so an overridden GetFindTree can redirect the
    // search.
    m_finder->OnGetTreeList = [this](TZelTreeListFind *, TZelCustomTreeList *&tree) { tree = GetFindTree(); };
}

TZelSelectForm::~TZelSelectForm() = default;

void TZelSelectForm::Find()
{
    m_finder->Find();
}

void TZelSelectForm::FindNext()
{
    m_finder->FindNext();
}

// With no focused node the modal result stays unchanged, and the window stays open.
void TZelSelectForm::OkClick()
{
    if (m_tree->FocusedNode())
        SetModalResult(mrOk);
}

TZelCustomTreeList *TZelSelectForm::GetFindTree()
{
    return m_tree;
}

// Goes through OkClick, so a double click obeys the same focus check as the button.
void TZelSelectForm::TreeDblClick()
{
    OkClick();
}
