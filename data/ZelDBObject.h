#pragma once
// Object statements: object rows, attribute values, the ratio of a further unit, the recycle
// bin, the edit lock and open marks, links between objects, and the lookup by designation key.
// Keys are 64-bit; every operation runs in its own transaction and raises database errors.
// The designation key is what the database stores in OBJ_MDV and what the programs look
// objects up by: both sides must compute it byte for byte alike.
#include "data/ZelDBStatements.h"

#include <QString>
#include <functional>

class QMenu;
class TZelRevisionMenuItem;

class TZelDBObject : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // The designation, or the name when the designation is empty (tested before trimming);
    // trimmed of codes 0 to 32, 127, no-break spaces, the byte-order mark and the direction
    // marks; upper-cased one code point at a time; the MD5 of its Windows-1251 bytes. Empty
    // when both texts are empty (there is no key).
    static QString DesignationKey(const QString &designation, const QString &name);

    // The new OBJ_UK, or 0 when the statement returned no row. An empty classifier code is
    // stored as null.
    qint64 AddObject(const QString &typeId, const QString &designation, const QString &name, const QString &okeiId,
                     int purId, const QString &okpdId) const;
    bool UpdateObject(qint64 key, const QString &designation, const QString &name, const QString &okeiId, int purId,
                      const QString &okpdId) const;
    // For good (the recycle bin's final delete).
    // Only an object in the recycle bin: a live one raises NotInBinText().
    bool DeleteObject(qint64 key) const;
    static QString NotInBinText();
    bool MarkDeleted(qint64 key) const;
    bool Restore(qint64 key) const;
    // An object whose OBJ_MDV is the designation key, or 0; 0 at once when there is no key.
    qint64 FindByMdv(const QString &designation, const QString &name) const;
    qint64 FindOtherByMdv(const QString &designation, const QString &name, qint64 key) const;
    // An empty value deletes the row; otherwise the value comes back as the database stored it.
    bool SetObjectAttr(qint64 key, const QString &typeId, const QString &attrId, QString &value) const;
    // False, without a statement, for a text that is not a number. The ratio comes back as
    // stored, empty when the object has no such unit.
    bool SetOkeiRatio(qint64 key, const QString &typeId, const QString &okeiId, QString &ratio) const;
    // The database refuses a second lock of one object, naming the holder (or, while the
    // rival's row cannot be read yet, saying that another user is taking the lock). A lock row
    // of a copy that is gone does not count for either: it is removed first.
    bool Lock(qint64 key) const;
    bool Unlock(qint64 key) const;
    bool IsLocked(qint64 key) const;
    // Any connection's mark; the marks of copies that are gone are removed first.
    bool IsOpen(qint64 key) const;
    // Only this connection's marks.
    bool DeleteOpenMark(qint64 key) const;
    // False for a link of an object with itself; a two-way type joins the partner groups.
    bool AddLink(qint64 key, qint64 linkedKey, const QString &linkId) const;
    bool RemoveLink(qint64 key, qint64 linkedKey, const QString &linkId) const;
    // Objects have no revisions: the menu is emptied and the result is False.
    bool BuildRevisionMenu(QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onClick, qint64 key) const;
};
