#pragma once
// Document statements: document rows, revision files and their numbering, loading and saving
// a revision's zip container, open marks, edit locks, links, attributes and the revision menu.
// Keys are 64-bit; every operation runs in its own transaction and raises database errors.
#include "data/ZelDBStatements.h"
#include "data/ZelItemRef.h"

#include <QAction>
#include <QDateTime>
#include <QString>
#include <functional>

class QMenu;
class TZelDocCore;

// One entry of the revision menu; owned by the menu.
// An entry of the revision menu and the document revision it opens (kind TZelItemKind::Document on every
// entry that opens something).
class TZelRevisionMenuItem : public QAction, public TZelItemRef
{
    Q_OBJECT
public:
    explicit TZelRevisionMenuItem(QObject *owner = nullptr) : QAction(owner) {}
};

class TZelDBDocument : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // Documents.
    qint64 AddDocument(const QString &designation, const QString &typeId, const QString &name) const;
    bool Rename(const QString &designation, const QString &name, qint64 key) const;
    // Trimmed and upper-cased; 0 without a statement when either is empty.
    qint64 FindDocument(const QString &designation, const QString &typeId) const;
    qint64 FindOtherDocument(const QString &designation, const QString &typeId, qint64 key) const;
    void GetTypeId(qint64 key, QString &typeId) const;
    bool GetIdAndName(const QString &typeId, qint64 key, QString &designation, QString &name) const;
    bool MarkDeleted(qint64 key) const;
    bool Restore(qint64 key) const;

    // Revision files: the greatest FILE_UK of the kind, 0 when none.
    qint64 GetLastFile(qint64 key) const;
    qint64 GetActivatedFile(qint64 key) const;
    qint64 GetActiveFile(qint64 key) const;
    qint64 GetCurrentFile(qint64 key) const;
    // Outputs set only when the row exists.
    bool GetFileVersion(qint64 fileKey, int &version, int &revision) const;
    void GetStatus(qint64 key, QString &status) const;
    // The status name the status procedure gives, as an expression over the document key
    // column docKey: lists read it for every row, where a procedure call per row costs more
    // than the rest of the row.
    static QString StatusSql(const QString &docKey);
    bool CloseActiveRevision(qint64 fileKey) const;
    bool DeleteFile(qint64 fileKey) const;
    // Every revision file and the row in one transaction: all go, or nothing does. Only a
    // document in the recycle bin: a live one raises NotInBinText(); False when there is no row.
    bool DeleteDocument(qint64 key) const;
    static QString NotInBinText();

    // Fills the document from the revision, or starts it on the type's default blank when the
    // revision has no file. False when neither was possible.
    bool LoadDocument(const QString &typeId, TZelDocCore &doc, qint64 fileKey) const;
    // Into the revision fileKey, or into a new revision when it is 0 (fileKey then becomes
    // the new one). False, with nothing stored, when the database does not confirm the file.
    bool SaveRevision(qint64 &fileKey, TZelDocCore &doc, const QString &description, qint64 key) const;
    // A new activated version N+1.0 from the document's content.
    bool SaveNewVersion(TZelDocCore &doc, qint64 key, qint64 &newFileKey) const;
    // The working file of a revision: <local data>/DOC/<FILE_UUID>.zip. Only the 36-character
    // UUID form is accepted, since plug-ins may write FILE_UUID.
    QString WorkingFile(const QString &fileUuid) const;
    // Removes the working files that copies killed during an operation left behind; a file that
    // a running operation holds stays.
    void RemoveStaleWorkingFiles() const;

    // Open marks and edit locks.
    bool AddOpenMark(const QString &typeId, qint64 key) const;
    bool DeleteOpenMark(qint64 key) const;
    // Any connection's mark; the marks of copies that are gone are removed first.
    bool IsOpen(qint64 key) const;
    bool IsOpenHere(qint64 key) const;
    // Raises the database's refusal (naming the holder and the time) when the document is
    // locked, or says that another user is taking the lock this moment when the rival's row
    // cannot be read yet. A lock row of a copy that is gone is removed first.
    bool Lock(qint64 key) const;
    // The database refuses to remove a live lock of another attachment.
    bool Unlock(qint64 key) const;
    // A lock row of a copy that is gone does not count: it is removed first.
    bool IsLocked(const QString &typeId, qint64 key) const;
    // Removes the lock and open-mark rows of attachments that are gone. Never waits: a row that
    // another transaction holds is left for a later pass.
    void CleanGoneAttachments() const;

    // Attributes and links.
    bool SetDocumentAttr(const QString &typeId, const QString &attrId, QString &value, qint64 key) const;
    bool AddLink(const QString &linkId, qint64 linkedKey, qint64 key) const;
    bool RemoveLink(const QString &linkId, qint64 linkedKey, qint64 key) const;

    // Clears the menu and fills it with the document's revisions; True when it has entries.
    bool BuildRevisionMenu(QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onClick,
                           qint64 key) const;
};
