#pragma once
// The look of every own window: the style manager with its styles, the base window that takes
// its colour and font from the active style, the main-window base with the registry of commands.
#include "foundation/ZelClasses.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelRect.h"
#include "sdk/ZelOrvaWindows.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QIODevice;
class QPainter;
class TZelRibbonStyleManager;
class TZelRibbonStyles;

// The observer side of the class library's observer list.
enum class TZelObserverChange { Changed };

class IZelObserver
{
public:
    virtual ~IZelObserver() = default;
    virtual void ObserverUpdate(void *observed, TZelObserverChange kind, void *data) = 0;
};

// The style parts: Changed fires OnChange only outside a batch.
class TZelRibbonSettingsBase : public TZelPersistent
{
public:
    void Changed() override;

    std::function<void()> OnChange;
};

// The part of a style that windows use. The font's colour travels beside it: QFont has none.
class TZelRibbonAppSettings : public TZelRibbonSettingsBase
{
public:
    TZelRibbonAppSettings();

    int Color() const { return m_color; }
    void SetColor(int color);
    const QFont &Font() const { return m_font; }
    void SetFont(const QFont &font);
    int FontColor() const { return m_fontColor; }
    void SetFontColor(int color);

    void Assign(const TZelRibbonAppSettings &source);
    // clDefault colour, the platform's default font.
    void Reset();

private:
    int m_color;
    QFont m_font;
    int m_fontColor;
};

// The part of a style that the ribbon uses.
class TZelRibbonBarSettings : public TZelRibbonSettingsBase
{
public:
    TZelRibbonBarSettings();

    const QImage &Bitmap() const { return m_bitmap; }
    void SetBitmap(const QImage &bitmap);
    // The colour of the atlas pixel (0, 0): the strip behind the tabs.
    int Color() const;
    const QFont &Font() const { return m_font; }
    void SetFont(const QFont &font);
    // The tab text colour.
    int FontColor() const { return m_fontColor; }
    void SetFontColor(int color);
    int SeparatorColor() const { return m_separatorColor; }
    void SetSeparatorColor(int color);

    void Assign(const TZelRibbonBarSettings &source);
    // The drawn default picture, the platform's default font, separators 0x808080.
    void Reset();

private:
    QImage m_bitmap;
    QFont m_font;
    int m_fontColor;
    int m_separatorColor = 0x808080;
};

// One style: a window part and a ribbon part under a name.
class TZelRibbonStyleItem : public TZelPersistent
{
public:
    explicit TZelRibbonStyleItem(TZelRibbonStyles *collection = nullptr);
    ~TZelRibbonStyleItem();
    TZelRibbonStyleItem(const TZelRibbonStyleItem &) = delete;
    TZelRibbonStyleItem &operator=(const TZelRibbonStyleItem &) = delete;

    TZelRibbonAppSettings &App() { return m_app; }
    const TZelRibbonAppSettings &App() const { return m_app; }
    void SetApp(const TZelRibbonAppSettings *app);
    TZelRibbonBarSettings &Bar() { return m_bar; }
    const TZelRibbonBarSettings &Bar() const { return m_bar; }
    void SetBar(const TZelRibbonBarSettings *bar);
    const QString &ID() const { return m_id; }
    void SetID(const QString &id);
    int Version() const { return m_version; }
    void SetVersion(int version);
    QString DisplayName() const { return m_id; }
    // Stores the name without reporting a change.
    void SetDisplayName(const QString &name) { m_id = name; }

    void Assign(const TZelRibbonStyleItem &source);

    // Reads a style file; throws TZelException when the file cannot be read, is not well-formed
    // XML or its background is not a readable bitmap.
    void LoadFromFile(const QString &fileName);
    void LoadFromStream(QIODevice &stream);
    void LoadFromXml(const QByteArray &xml);

    TZelRibbonStyles *Collection() const { return m_collection; }

    // Reports the change to the collection outside a batch.
    void Changed() override;

private:

    TZelRibbonStyles *m_collection;
    TZelRibbonAppSettings m_app;
    TZelRibbonBarSettings m_bar;
    QString m_id;
    int m_version = 0;
};

// The styles, the built-in one first. Every update (added, removed, changed) makes the owning
// manager notify its observers, once per outermost BeginUpdate/EndUpdate.
class TZelRibbonStyles
{
public:
    explicit TZelRibbonStyles(TZelRibbonStyleManager *owner = nullptr);
    TZelRibbonStyles(const TZelRibbonStyles &) = delete;
    TZelRibbonStyles &operator=(const TZelRibbonStyles &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TZelRibbonStyleItem *Item(int index) const;
    TZelRibbonStyleItem *Add();
    void Delete(int index);
    void Clear();
    void Assign(const TZelRibbonStyles &source);
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    TZelRibbonStyleManager *Owner() const { return m_owner; }

private:
    friend class TZelRibbonStyleItem;
    void Update();

    TZelRibbonStyleManager *m_owner;
    std::vector<std::unique_ptr<TZelRibbonStyleItem>> m_items;
    int m_updateCount = 0;
};

// The one style manager of the program (ZelRibbonStyleManager()).
class TZelRibbonStyleManager
{
public:
    // Fixed ribbon metrics.
    static constexpr int BarHeight = 112;
    static constexpr int TabStripHeight = 23;
    static constexpr int TabFontSize = 9;
    static constexpr int TabLeft = 3;
    static constexpr int TabSpace = 2;
    static constexpr int TabExtraWidth = 30;
    static constexpr int TabMenuWidth = 14;
    static constexpr int BodyTop = 24;
    static constexpr int BodyHeight = 87;
    static constexpr int GroupTop = 27;
    static constexpr int GroupHeight = 81;

    // Creates the built-in style "Default" as item 0 and makes it active; loads no files.
    TZelRibbonStyleManager();
    ~TZelRibbonStyleManager();
    TZelRibbonStyleManager(const TZelRibbonStyleManager &) = delete;
    TZelRibbonStyleManager &operator=(const TZelRibbonStyleManager &) = delete;

    int ActiveStyle() const { return m_activeStyle; }
    // Any integer is accepted; outside the list every getter gives its fallback.
    void SetActiveStyle(int index);
    QString ActiveDisplayname() const;
    int HelpFormDefaultHeight() const { return m_helpHeight; }
    void SetHelpFormDefaultHeight(int value) { m_helpHeight = value; }
    int HelpFormDefaultWidth() const { return m_helpWidth; }
    void SetHelpFormDefaultWidth(int value) { m_helpWidth = value; }
    TZelRibbonStyles &Styles() { return m_styles; }
    const TZelRibbonStyles &Styles() const { return m_styles; }
    void SetStyles(const TZelRibbonStyles &styles) { m_styles.Assign(styles); }

    TZelRibbonStyleItem *GetActiveItem() const;
    int GetAppColor() const;
    const QFont &GetAppFont() const;
    int GetAppFontColor() const;
    int GetBarColor() const;
    const QFont &GetBarFont() const;
    int GetBarFontColor() const;
    int GetSeparatorColor() const;
    const QImage &GetBarBitmap() const;
    const QImage &DefaultPicture() const { return m_defaultPicture; }

    // Index of the first style whose display name equals the name, ignoring case; -1 if none.
    int IndexOfStyle(const QString &name) const;
    // The "Styles" folder below the program folder.
    void LoadStyles();
    // One style per "*.xml" file of the folder (any letter case, in name order); a file that
    // cannot be read is skipped.
    void LoadStylesFrom(const QString &folder);

    void Attach(IZelObserver *observer);
    void Detach(IZelObserver *observer);
    void NotifyObservers();

    // Painting from the active atlas; rectangles are right/bottom exclusive.
    void PaintTab(QPainter &painter, const QString &caption, const TZelRect &r, bool selected) const;
    void PaintTabMenuButton(QPainter &painter, const TZelRect &client) const;
    void PaintTabBody(QPainter &painter, const TZelRect &client, bool contentFits, const TZelRect &tab,
                      bool joined) const;
    void PaintGroup(QPainter &painter, const TZelRect &client, const QString &caption) const;

private:
    bool activeValid() const { return m_activeStyle >= 0 && m_activeStyle < m_styles.Count(); }

    int m_activeStyle = 0;
    QImage m_defaultPicture;
    QFont m_defaultFont;
    int m_helpHeight = 0;
    int m_helpWidth = 0;
    TZelRibbonStyles m_styles;
    std::vector<IZelObserver *> m_observers;
};

// The program's style manager: created with its styles loaded on first use (the application
// object must exist), freed when the application object goes.
TZelRibbonStyleManager &ZelRibbonStyleManager();
// The manager when it exists; null before first use and after the application object went.
TZelRibbonStyleManager *ZelRibbonStyleManagerIfAlive();

// The drawn default picture of the atlas (54 x 112): button face with a grey outline.
QImage ZelDrawnDefaultBarPicture();
// The built-in style's picture, drawn in code in the atlas layout.
QImage ZelBuiltInBarPicture();

// The window modal results as stored and handed to plug-ins.
enum TZelModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7 };

// Window position modes in their stored ordinals.
enum TZelPosition { poDesigned = 0, poDefault = 1, poDefaultPosOnly = 2, poDefaultSizeOnly = 3,
                    poScreenCenter = 4, poDesktopCenter = 5, poMainFormCenter = 6, poOwnerFormCenter = 7,
                    poWorkAreaCenter = 8 };

// The hint look of every own window: the ribbon font in black.
class TZelRibbonHintWindow
{
public:
    static void Install();
};

// Base of every own window. Create windows with TZelRibbonForm::Create<T>(...) so that the
// style is applied once the whole constructor chain has run; a window made with new is styled
// when it is polished (before it is first shown).
class TZelRibbonForm : public QDialog, public IZelObserver
{
    Q_OBJECT
public:
    explicit TZelRibbonForm(QWidget *owner = nullptr);
    ~TZelRibbonForm() override;

    template <class T, class... Args>
    static T *Create(Args &&...args)
    {
        T *form = new T(std::forward<Args>(args)...);
        form->AfterConstruction();
        return form;
    }
    void AfterConstruction();
    virtual void ApplyStyle();
    void ObserverUpdate(void *observed, TZelObserverChange kind, void *data) override;

    int ModalResult() const { return result(); }
    // A non-zero result closes the window while it is shown modally.
    void SetModalResult(int modalResult);
    // Shows the window modally (through the UI service) and returns the modal result.
    int ShowModal();
    // The position mode (TZelPosition) applied when the window is shown.
    int WindowPosition() const { return m_position; }
    void SetWindowPosition(int position) { m_position = position; }
    // Closing by the window frame or Escape ends a modal run with Cancel.
    void reject() override;

    // The window's view for plug-ins (no reference added).
    IZelRibbonForm *RibbonFormInterface() const { return m_interface.get(); }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // No key handling of its own: QDialog's Escape-closes and Enter-presses-default are left out.
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_constructed = false;
    bool m_inModal = false;
    int m_position = poDesigned;
    TZelInterfacePtr<IZelRibbonForm> m_interface;
};

// Base of the main window: owns the registry of commands.
class TZelRibbonMainForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelRibbonMainForm(QWidget *owner = nullptr);
    ~TZelRibbonMainForm() override;

    const QList<QAction *> &ActionList() const { return m_actions; }
    // The only way actions enter the registry; a name already registered returns that action
    // unchanged. Throws TZelException for a name that is not a valid identifier.
    QAction *AddAction(const QString &name, const QString &caption, const QString &category,
                       const QString &shortCutText);
    // Case-insensitive, the last registered first.
    QAction *FindRegisteredAction(const QString &name) const;

    virtual void ActionExecute(QAction *sender);
    virtual void ActiveObjectChanged();
    virtual void RegisterActions();

private:
    QList<QAction *> m_actions;
};

// The application's main form (Qt has none of its own); the first main-window base constructed
// takes the place when it is free.
QWidget *ZelApplicationMainForm();
void SetZelApplicationMainForm(QWidget *form);

// Runs the work of a slot or event handler; an exception it raises is shown in an error box
// owned by the window instead of leaving the handler.
void ZelRunGuarded(QWidget *owner, const std::function<void()> &work);

// The registry lookups through the application's main form; never throw.
QAction *FindAction(const QString &name);
bool IsActionEnabled(const QString &name);
// The category an action was registered with.
QString ZelActionCategory(const QAction *action);
