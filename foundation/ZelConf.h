#pragma once
// The settings store: an ordered list of (section, key, value) texts with typed readers and
// writers, saved in its own format of length-prefixed UTF-8 strings. Sections and keys are
// kept and looked up upper-cased; when a loaded file holds a pair twice, the first one wins.
#include <QList>
#include <QObject>
#include <QString>

class QWidget;
class TZelCustomTreeList;

#include <QRect>

// Where a window's frame of that size goes when its corner was saved at corner: on the available
// area that holds the corner (else the first one, the primary screen's), a coordinate outside
// that area taken to its near edge, and then the frame moved back inside where it sticks out.
// A frame larger than the area keeps its top-left corner on it.
QPoint ZelFitFrame(QPoint corner, QSize frame, const QList<QRect> &available);

struct TZelConfigRecord
{
    QString Section;
    QString Key;
    QString Value;

    friend bool operator==(const TZelConfigRecord &, const TZelConfigRecord &) = default;
};

class TZelConfigFile : public QObject
{
    Q_OBJECT

public:
    explicit TZelConfigFile(QObject *owner = nullptr);

    // Replaces the records with the file's; a missing file or an empty name changes nothing.
    // A damaged file loads what it can: no count is trusted beyond the bytes left. A file that
    // exists but cannot be read raises TZelException.
    void LoadFromFile(const QString &fileName);
    // Writes through a temporary file that replaces the old one only when complete, so a crash
    // cannot leave it truncated. An empty name does nothing; failure raises TZelException.
    void SaveToFile(const QString &fileName) const;

    // The first matching value; the default when there is none or it is empty.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // True only for the value "1".
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // "." is the decimal separator.
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;

    // Updates the first matching record in place or appends one; nothing for an empty section or key.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteFloat(const QString &section, const QString &key, double value);

    // A window's bounds and maximised state in the section named after its objectName(): Left
    // and Top are the frame's corner, Width and Height the client area's. The whole frame is
    // restored on a screen's available area (ZelFitFrame). A dialog with an owner gets its size
    // back but not its corner: it opens over its owner.
    void ReadForm(QWidget *window) const;
    void WriteForm(QWidget *window);

    // Every column's width of a tree list, in the window's section under the key
    // "<tree name>.Column<index>.Width"; a missing or non-numeric value keeps the current width.
    void ReadColumnWidths(QWidget *window, TZelCustomTreeList *tree) const;
    void WriteColumnWidths(QWidget *window, TZelCustomTreeList *tree);

    const QList<TZelConfigRecord> &Records() const { return FRecords; }

private:
    qsizetype indexOf(const QString &section, const QString &key) const;

    QList<TZelConfigRecord> FRecords;
};
