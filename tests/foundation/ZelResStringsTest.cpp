/*
 * Holds the program's texts to their exact wording and, where they serve as printf formats, to the
 * kinds and order of their placeholders. Tables of TextCase pair each text with what is expected
 * of it, and Conversions() reduces a format to its conversion letters for the comparison. The last
 * three tests fill formats through QString::asprintf and compare the finished sentences.
 */
#include "foundation/ZelResStrings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An entry with the text (or the conversions) the caller relies on.
struct TextCase
{
    // Printed when a row fails; one check serves the whole table, so without it the failing text
    // would be hard to find.
    const char *name;
    // A reference, so the text itself is not copied and must outlive the table.
    const QString &value;
    const char *expected;
};
// The # operator turns the identifier into a string, so a row's label cannot differ from the
// variable it tests.
#define ZEL_TEXT(name, expected) TextCase{#name, name, expected}

// The conversions of a format text in order ("sd" for "%s ... %d"); "%%" is a literal percent.
QString Conversions(const QString &format)
{
    QString result;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        // Steps onto the character after the percent sign, and the loop's own increment then
        // passes it. In "%%" the second sign is thus used up and cannot begin a conversion of its
        // own.
        ++i;
        // Exactly one character is taken, so "%s" and "%d" give s and d, but "%5d" would give 5. A
        // percent sign at the very end gives a question mark, which no row expects, so a broken
        // format fails.
        if (i < format.size() && format[i] != u'%')
            result += format[i];
        else if (i >= format.size())
            result += u'?';
    }
    return result;
}

} // namespace

TEST(ZelResStrings, TextsAreTheSystemsOwn)
{
    const TextCase cases[] = {
        ZEL_TEXT(rserrdocisedit, "Документ редактируется!"),
        ZEL_TEXT(rserrdoclock, "Ошибка блокировки документа!"),
        ZEL_TEXT(rserrright_edit, "У Вас нет прав на редактирование!"),
        ZEL_TEXT(rserrright_ch_status, "У Вас нет прав на изменение состояния!"),
        ZEL_TEXT(rsexinvalidfileformat, "Неизвестный формат файла!"),
        ZEL_TEXT(rsexblankinit, "Ошибка инициализации списка бланков."),
        ZEL_TEXT(rsexfilenotfound, "Файл \"%s\" не найден!"),
        ZEL_TEXT(rsqudeleterecord, "Удалить запись \"%s\"?"),
        ZEL_TEXT(rsqusavechangesindoc, "Сохранить изменения в документе \"%s\"?"),
        ZEL_TEXT(rsquinstall, "Установить?"),
        ZEL_TEXT(rsqulinkyesassketch, "\"Да\" - привязка эскиза к текущей записи"),
        ZEL_TEXT(rsqulinknoasbackground, "\"Нет\" - добавление фона выделенным полям"),
        ZEL_TEXT(rsinitpaths, "Проверка каталогов"),
        ZEL_TEXT(rsloadrefokpdii, "Загрузка справочника ОКПД2"),
        ZEL_TEXT(rsrunning, "Запуск"),
        ZEL_TEXT(rsblankidischanged, "Тип бланка изменен:\r\n\"%s\" ->\r\n\"%s\"!"),
        ZEL_TEXT(rserrordocformat, "Стр.: %d; секция: \"%s\"; строка: %d; поле: \"%s\"; ошибка: \"%s\""),
        ZEL_TEXT(rseditingandlock, "Редактируется пользователем \"%s\". Дата/время блокировки: %s"),
        ZEL_TEXT(rsdate_activated, "Введен"),
        ZEL_TEXT(rsdate_lock, "Дата блокировки"),
        ZEL_TEXT(rsconditionlike, "Содержит"),
        ZEL_TEXT(rsconditionlessequal, "Меньше или равно"),
        ZEL_TEXT(rsand, "И"),
        ZEL_TEXT(rselse, "Или"),
        ZEL_TEXT(rstabaddins, "Расширения"),
        ZEL_TEXT(rsacceptwithchild, "Разрешить включая подчиненные"),
        ZEL_TEXT(rsprohibitvertical, "Запретить все для столбца"),
        ZEL_TEXT(rsok, "ОК"),
        ZEL_TEXT(rscancel, "Отмена"),
        ZEL_TEXT(rsfindandreplace, "Найти и заменить"),
        ZEL_TEXT(rspressakey, "Нажмите клавишу..."),
        ZEL_TEXT(rsyoucanpressctrlp, "Можно нажать, например, Ctrl+P..."),
        ZEL_TEXT(rsdocumentsecondseconly, "Только средняя секция документа"),
        ZEL_TEXT(rslastnameandfirstandmiddleshort, "Фамилия И. О."),
        ZEL_TEXT(rsdoctypesblanks, "Виды бланков документов"),
        ZEL_TEXT(rsdeletetorbinfromallwcr, "Удаление объекта в корзину из всех рабочих центров"),
        ZEL_TEXT(rsfontcaselower, "все строчные"),
        ZEL_TEXT(rssketchextractto, "Извлечь эскиз в..."),
        ZEL_TEXT(rsokpd2, "ОКПД2"),
        ZEL_TEXT(rsemail, "Email"),
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(c.value, QString::fromUtf8(c.expected)) << c.name;
}

// Callers pass their arguments in this order and of these kinds; a text that drifts breaks them.
TEST(ZelResStrings, FormatTextsTakeTheirArgumentsInOrder)
{
    // For example, rserrordocformat has the page as %d, the section as %s, the line as %d, then
    // field and error as %s, which makes "dsdss". A swapped d and s would make asprintf read an
    // argument as the wrong type. Two %s that change places give the same letters and are not
    // noticed here; only the exact wording above catches that.
    const TextCase cases[] = {
        ZEL_TEXT(rsactualityversioniscancelled, "dd"),
        ZEL_TEXT(rsblankidischanged, "ss"),
        ZEL_TEXT(rsblankversionischanged, "ss"),
        ZEL_TEXT(rseditingandlock, "ss"),
        ZEL_TEXT(rserrordocformat, "dsdss"),
        ZEL_TEXT(rsexfilenotfound, "s"),
        ZEL_TEXT(rssearchedstrnotfound_format, "s"),
        ZEL_TEXT(rsqudeletedep, "s"),
        ZEL_TEXT(rsqudeletedeppcs, "s"),
        ZEL_TEXT(rsqudeleterecord, "s"),
        ZEL_TEXT(rsqudeletewcr, "s"),
        ZEL_TEXT(rsqusavechangesindoc, "s"),
        ZEL_TEXT(rsqusetstatus, "s"),
        // Shown as they stand or joined with others: no placeholder at all.
        ZEL_TEXT(rsnewupdatesisaccepted, ""),
        ZEL_TEXT(rsresume, ""),
        ZEL_TEXT(rsdelrec, ""),
        ZEL_TEXT(rssetthefontsforcorrectuse, ""),
        ZEL_TEXT(rsattention, ""),
        ZEL_TEXT(rsanewverswithedition0willbecreated, ""),
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Conversions(c.value), QString::fromLatin1(c.expected)) << c.name;
}

TEST(ZelResStrings, BlankTypeChangeReadsAsThreeLines)
{
    // QString::asprintf reads both the format and its %s arguments as UTF-8 char data, so a
    // QString has to be converted before it is passed. The text holds two line breaks and splits
    // into three parts.
    const QString text = QString::asprintf(qUtf8Printable(rsblankidischanged), "ТК-01", "МК-02");
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Тип бланка изменен:"));
    EXPECT_EQ(lines[1], QStringLiteral("\"ТК-01\" ->"));
    EXPECT_EQ(lines[2], QStringLiteral("\"МК-02\"!"));
}

TEST(ZelResStrings, CancelledVersionJoinsVersionAndRevisionByAPoint)
{
    // The point stands in the format between the two %d, so the numbers 3 and 1 read as "3.1".
    EXPECT_EQ(QString::asprintf(qUtf8Printable(rsactualityversioniscancelled), 3, 1),
              QStringLiteral("Актуальная версия: 3.1 отменена!"));
}

// The categories window builds the delete question from the bare caption; both ways must read alike.
TEST(ZelResStrings, DeleteQuestionBuiltFromItsCaptionMatchesTheQuestion)
{
    // Kept in a variable because both calls below take a pointer into these bytes.
    const QByteArray name = QStringLiteral("Технолог").toUtf8();
    const QString direct = QString::asprintf(qUtf8Printable(rsqudeleterecord), name.constData());
    // The space, the quotes and the question mark come from this format, so rsdelrec has to be the
    // bare opening words of rsqudeleterecord, with no space or placeholder at its end.
    const QString built = QString::asprintf("%s \"%s\"?", qUtf8Printable(rsdelrec), name.constData());
    EXPECT_EQ(direct, built);
    EXPECT_EQ(direct, QStringLiteral("Удалить запись \"Технолог\"?"));
}
