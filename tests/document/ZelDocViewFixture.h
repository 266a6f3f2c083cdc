/*
 * Puts the document control into a live window so that tests can drive it with Qt events and read
 * back its records, rectangles and pixels. The window fills a blank, swaps the global UI services
 * for a fake, and assigns the blank to the control before showing it. Key events follow the
 * application's focus, while mouse events go to the control's viewport. Tests add records first,
 * take a rectangle from a field, and click a point inside it. On destruction the widgets go first
 * and the former UI services are put back last.
 */
#pragma once
// A blank for the document control's tests: a title, a flowing list section, a section with
// overlapping and rotated fields, a section with a formula field, and a footer. At 96 pixels
// per inch 1000 units (10 mm) are 38 pixels; the fixed text measures give 6 pixels a character.
#include "ZelDocFixture.h"

inline void FillViewBlank(TZelBlank &blank)
{
    // Groups the many changes to the blank into one update, which ends when the function returns.
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("VIEW"));
    AddDocField(AddDocSection(blank, QStringLiteral("DocHead"), smDocHeader, 3000), QStringLiteral("Title"), 10000,
                fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("PageHead"), smPageHeader, 1000), QStringLiteral("Sheet"), 5000,
                fsString);
    TZelSectionItem *op = AddDocSection(blank, QStringLiteral("Op"), smPageBodyList, 1000);
    AddDocField(op, QStringLiteral("Num"), 1000, fsString);
    // Starts where Num ends, at 1000 units, so the two fields touch without overlapping.
    AddDocField(op, QStringLiteral("Text"), 5000, fsList)->SetLeft(1000);
    TZelSectionItem *over = AddDocSection(blank, QStringLiteral("Over"), smPageBodyFixed, 1000);
    AddDocField(over, QStringLiteral("Wide"), 8000, fsString);
    // Spans 1000 to 3000, wholly inside Wide (0 to 8000), so a point there belongs to both fields.
    AddDocField(over, QStringLiteral("Narrow"), 2000, fsDate)->SetLeft(1000);
    TZelFieldItem *up = AddDocField(over, QStringLiteral("Up"), 3000, fsNum);
    up->SetLeft(9000);
    // The font is read as a copy, changed and set back; changing the copy alone would not reach
    // the field.
    TZelFieldFont font = up->Font();
    font.Orientation = 900;
    up->SetFont(font);
    TZelSectionItem *calc = AddDocSection(blank, QStringLiteral("Calc"), smPageBodyFixed, 1000);
    TZelFieldItem *label = AddDocField(calc, QStringLiteral("Label"), 6000, fsString);
    label->SetEditable(false);
    label->SetFormula(QStringLiteral(R"(SUM("NR";NUMREC))"));
    TZelFieldItem *broken = AddDocField(calc, QStringLiteral("Broken"), 4000, fsString);
    broken->SetLeft(6000);
    broken->SetEditable(false);
    broken->SetFormula(QStringLiteral(R"(CALCCOLUMN("x";"Num";"SUM";""))"));
    AddDocField(AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 2000), QStringLiteral("Sign"), 5000,
                fsString);
}

#include "document/ZelDoc.h"
#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <memory>

// A window with the document control and one edit after it in the focus chain.
struct TZelDocWindow
{
    // SetZelUi hands back the services in force until now; they are kept for the destructor. The
    // cast below is valid because the object just installed is a TZelFakeUi.
    TZelDocWindow() : previousUi(SetZelUi(std::make_unique<TZelFakeUi>()))
    {
        ui = static_cast<TZelFakeUi *>(&ZelUi());
        FillViewBlank(blank);
        window = std::make_unique<QWidget>();
        window->resize(900, 720);
        doc = new TZelDoc(window.get());
        doc->setGeometry(0, 0, 860, 660);
        after = new QLineEdit(window.get());
        after->setGeometry(0, 680, 200, 24);
        doc->AssignBlank(&blank);
        doc->ReadOnly = false;
        window->show();
        // Key input goes by QApplication::focusWidget(), so the window is made active and the
        // pending events are run before a test sends anything.
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    void records(std::initializer_list<const char *> sections)
    {
        for (const char *section : sections)
            doc->AddRecord(QString::fromLatin1(section));
        doc->EditField(nullptr);
    }
    TZelVirtualRecord *record(int index) const { return doc->Records().at(index); }
    TZelVirtualField *field(int index, const char *name) const
    {
        return doc->FindField(record(index), QString::fromLatin1(name));
    }
    TZelVirtualField *title() const { return doc->Pages()[0]->Parts[0][0]->Fields[0]; }
    TZelRect fieldRect(TZelVirtualField *f) const { return doc->FieldRect(f, doc->RecordRect(f->Record)); }
    QImage shot() const { return doc->viewport()->grab().toImage(); }

    // Key press to the widget with the focus, release to the one that has it then.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        // The focus is looked up again for the release because the press may move it to another
        // widget. With no focus at all the control gets the event.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : doc;
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(target, &press);
        QWidget *now = QApplication::focusWidget() ? QApplication::focusWidget() : doc;
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(now, &release);
    }
    void type(const QString &text)
    {
        // Sends a press and release for every QChar with key code 0, so receivers have only the
        // text to go by. A character outside the basic plane would arrive as two halves.
        for (QChar c : text)
            key(0, Qt::NoModifier, QString(c));
    }
    // buttons is the state after the event: left is held on press and move, and nothing is held on
    // release.
    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        const QPointF local(at);
        QMouseEvent event(type, local, doc->viewport()->mapToGlobal(local), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(doc->viewport(), &event);
    }
    void press(const QPoint &at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void move(const QPoint &at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(const QPoint &at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void click(const QPoint &at)
    {
        press(at);
        release(at);
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        // A stop halfway makes the drag two moves, so the control sees movement before the final
        // position. From (0, 0) to (10, 4) it passes (5, 2).
        move((from + to) / 2);
        move(to);
        release(to);
    }

    ~TZelDocWindow()
    {
        // The window owns doc and after as child widgets, so both die here, while blank and the
        // fake services still exist. Restoring the services first would leave the control without
        // its fake while it is being destroyed.
        window.reset();
        SetZelUi(std::move(previousUi));
    }
    // Lets queued reports and deferred deletions run.
    static void settle()
    {
        QApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() requests made at this level, so
        // they are sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TZelDocTestEnv env;
    std::unique_ptr<TZelUiServices> previousUi;
    TZelFakeUi *ui = nullptr;
    TZelBlank blank;
    std::unique_ptr<QWidget> window;
    // Owned by window, like after; neither may be deleted by hand.
    TZelDoc *doc = nullptr;
    QLineEdit *after = nullptr;
};

// The default offset of 3 pixels keeps clear of the border. The rectangle must be larger than the
// offset, or the point falls outside.
inline QPoint Inside(const TZelRect &r, int dx = 3, int dy = 3)
{
    return {r.Left + dx, r.Top + dy};
}
