#pragma once
// The controller of the one in-place editor a tree list shows over its focused cell. It knows
// nothing of nodes and columns: everything about the cell goes through the owner's callbacks.
#include "foundation/ZelRect.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

enum TZelEditType { edtpNone, edtpCustom, edtpEdit, edtpMemo, edtpMask };

class TZelEditor : public QObject
{
    Q_OBJECT
public:
    explicit TZelEditor(QWidget *owner);
    ~TZelEditor() override;

    // The current editor; nil when none is open. A QLineEdit (edit, mask), a QPlainTextEdit
    // (memo) or whatever the owner's OnCreateEditor made (custom).
    QObject *Editor() const { return m_editor; }
    TZelEditType EditType() const { return m_editType; }
    QWidget *Owner() const { return m_owner; }

    std::function<void(QWidget *owner, QObject *&editor)> OnCreateEditor;
    std::function<void(QWidget *owner, QObject *&editor)> OnDestroyEditor;
    std::function<void(TZelEditor *sender)> OnCancel;
    std::function<void(TZelEditor *sender)> OnAccept;
    std::function<void(QObject *editor, QString &text)> OnGetText;
    std::function<void(QFont &font)> OnSetFont;
    std::function<void(QObject *editor, const TZelRect &rect)> OnSetBounds;
    std::function<void(QObject *editor, const QString &text)> OnSetText;

    bool IsEditing() const { return m_editor != nullptr; }
    void SetEditType(TZelEditType kind);
    void DestroyEditor();
    QString GetText() const;
    void SetText(const QString &text);
    void SetEditMask(const QString &mask);
    // The rectangle shrunk by 1 pixel on every side.
    void SetBounds(const TZelRect &rect);

    virtual void DoAccept();
    virtual void DoCancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_owner;
    QObject *m_editor = nullptr;
    TZelEditType m_editType = edtpNone;
};
