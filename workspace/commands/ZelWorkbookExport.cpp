/*
 * Turns a tab's document into a table in memory and writes that table as an .xlsx file with
 * libxlsxwriter. ZelWorkbookTable walks the records, gives each distinct caption a column and
 * decides cell by cell between number and text; ZelWriteWorkbook knows nothing of documents and
 * only lays the table out. The workbook is built in a temporary file and its bytes replace the
 * target at the end, so a failure while building leaves the target as it was. Failures are raised
 * as TZelException.
 */
#include "workspace/commands/ZelWorkbookExport.h"

#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "workspace/tabs/ZelTabState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>

namespace {

// A cell holds at most this many characters; longer texts are cut by code points.
constexpr int CellLimit = 32767;

// Line ends are reduced to one character before counting. Cutting the UCS-4 form keeps a character
// that takes two UTF-16 units from being split in half.
QByteArray cellText(const QString &text)
{
    QString value = text;
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QList<uint> points = value.toUcs4();
    if (points.size() > CellLimit)
        value = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), CellLimit);
    return value.toUtf8();
}

// A field's last line carries the line end that closes it; the cell holds only the text.
QString withoutTrailingLineEnds(QString text)
{
    // "abc\r\n\r\n" becomes "abc"; line ends inside the text stay.
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char('\n') || text.at(end - 1) == QLatin1Char('\r')))
        --end;
    text.truncate(end);
    return text;
}

[[noreturn]] void fail(const QString &fileName)
{
    throw TZelException(QStringLiteral("Ошибка записи файла \"%1\"!").arg(QDir::toNativeSeparators(fileName)));
}

// Owns the library's handle. workbook_close both writes the file and frees the workbook, so it
// must run exactly once for each handle.
class TWorkbook
{
public:
    explicit TWorkbook(const QByteArray &path) : m_book(workbook_new(path.constData())) {}
    ~TWorkbook()
    {
        if (m_book)
            workbook_close(m_book); // only after a failure: the file is dropped anyway
    }
    lxw_workbook *Get() const { return m_book; }
    lxw_error Close()
    {
        // The member is cleared before closing, so the destructor does not close the freed
        // workbook again, even when closing reports an error.
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook *m_book;
};

} // namespace

// "Qty\r\nof parts" gives "Qty". A hint that is empty or begins with a blank line falls back to
// the name.
QString ZelWorkbookColumnCaption(const QString &hint, const QString &name)
{
    QString caption = hint;
    caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    caption = caption.section(QLatin1Char('\n'), 0, 0).trimmed();
    return caption.isEmpty() ? name : caption;
}

// At most 15 digits are taken before the separator, as a double keeps no more decimal digits
// reliably; a longer run, like an account number, stays text. "3,25" is converted as "3.25"
// whatever the system's locale. When the pattern does not match, value is left untouched.
bool ZelWorkbookNumber(const QString &text, double &value)
{
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]{0,14})([.,][0-9]{1,15})?$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok && std::isfinite(value);
}

// Without a loaded document the table has its head but no columns and no rows.
TZelWorkbookTable ZelWorkbookTable(const TZelTabData &tab)
{
    TZelWorkbookTable table;
    table.Head = {{QStringLiteral("Обозначение"), tab.DocID},
                  {QStringLiteral("Наименование"), tab.DocName},
                  {QStringLiteral("Версия"), QStringLiteral("%1.%2").arg(tab.Version).arg(tab.Revision)}};
    if (!tab.Doc)
        return table;
    const TZelDoc &doc = *tab.Doc;
    QHash<QString, int> columnOf;
    // Gives the column of a caption, adding it at the right when first met. Columns therefore
    // stand in the order in which the records first show them.
    auto column = [&](const TZelFieldItem *field) {
        const QString caption = ZelWorkbookColumnCaption(field->Hint(), field->Name());
        auto it = columnOf.find(caption);
        if (it == columnOf.end()) {
            it = columnOf.insert(caption, int(table.Columns.size()));
            table.Columns << caption;
        }
        return *it;
    };
    for (const TZelVirtualRecord *record : doc.Records()) {
        std::vector<QVariant> row;
        for (const TZelVirtualField *field : record->Fields) {
            // Skipped before the column is looked up, so a hidden field does not create an empty
            // column.
            if (!field->BlankField || !field->BlankField->Visible())
                continue;
            // A row grows only as far as its rightmost field: the first field at column 3 makes it
            // 4 cells long. Rows may differ in length, and the gaps stay invalid variants, which
            // the writer leaves blank.
            const int at = column(field->BlankField);
            if (int(row.size()) <= at)
                row.resize(size_t(at) + 1);
            const QString text = withoutTrailingLineEnds(doc.FieldText(field));
            double number = 0;
            if (ZelWorkbookNumber(text, number))
                row[size_t(at)] = number;
            else if (!text.isEmpty())
                row[size_t(at)] = text;
        }
        table.Rows.push_back(std::move(row));
    }
    return table;
}

void ZelWriteWorkbook(const TZelWorkbookTable &table, const QString &fileName)
{
    // Refused before anything is built: the final write can replace a regular file, not a folder
    // or a device.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        throw TZelException(ZelFileWriteMessage(fileName, target.isDir() ? EISDIR : EINVAL));
    // Built in a private temporary file, then written over the target whole.
    QTemporaryFile partial;
    if (!partial.open())
        fail(fileName);
    // Closed so that the library can open it by name; the object keeps the name and removes the
    // file when it goes out of scope.
    partial.close();
    {
        // The inner block ends the workbook's life before the finished file is read back.
        TWorkbook book(QFile::encodeName(partial.fileName()));
        if (!book.Get())
            fail(fileName);
        lxw_worksheet *sheet = workbook_add_worksheet(book.Get(), nullptr);
        lxw_format *bold = workbook_add_format(book.Get());
        format_set_bold(bold);
        lxw_format *wrap = workbook_add_format(book.Get());
        format_set_text_wrap(wrap);
        format_set_align(wrap, LXW_ALIGN_VERTICAL_TOP);
        if (!sheet || !bold || !wrap)
            fail(fileName);
        auto check = [&](lxw_error error) {
            if (error != LXW_NO_ERROR)
                fail(fileName);
        };
        // Without columns the last index would be -1, which wraps round in the unsigned column
        // type.
        if (!table.Columns.isEmpty())
            check(worksheet_set_column(sheet, 0, lxw_col_t(table.Columns.size() - 1), 20, nullptr));
        lxw_row_t row = 0;
        for (const auto &[caption, value] : table.Head) {
            check(worksheet_write_string(sheet, row, 0, cellText(caption).constData(), bold));
            check(worksheet_write_string(sheet, row, 1, cellText(value).constData(), nullptr));
            ++row;
        }
        // An empty row parts the head from the table: with three head pairs the captions stand in
        // row 4 and the records begin in row 5, counted from 0.
        ++row;
        for (int c = 0; c < table.Columns.size(); ++c)
            check(worksheet_write_string(sheet, row, lxw_col_t(c), cellText(table.Columns.at(c)).constData(), bold));
        ++row;
        for (const std::vector<QVariant> &cells : table.Rows) {
            // Rows count from 0, so LXW_ROW_MAX - 1 is the last one a sheet has. A longer table
            // fails as a whole instead of being cut.
            if (row > LXW_ROW_MAX - 1)
                fail(fileName);
            for (size_t c = 0; c < cells.size(); ++c) {
                const QVariant &cell = cells[c];
                if (cell.typeId() == QMetaType::Double)
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), cell.toDouble(), nullptr));
                else if (!cell.isNull())
                    check(worksheet_write_string(sheet, row, lxw_col_t(c), cellText(cell.toString()).constData(), wrap));
            }
            ++row;
        }
        // The library assembles the file only on closing, so a full disk shows up here and the
        // result has to be checked.
        if (book.Close() != LXW_NO_ERROR)
            fail(fileName);
    }
    QFile built(partial.fileName());
    if (!built.open(QIODevice::ReadOnly))
        fail(fileName);
    // The workbook is an ordinary file of the user's, whatever the one it replaces allowed.
    ZelWriteFileSafely(fileName, built.readAll(), TZelFileAccess::Usual);
}
