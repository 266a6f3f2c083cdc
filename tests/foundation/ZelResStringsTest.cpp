#include "foundation/ZelResStrings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    const char *name;
    const QString &value;
    const char *expected;
};

// The conversions of a format text in order ("sd" for "%s ... %d"); "%%" is a literal percent.
QString Conversions(const QString &format)
{
    QString result;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        ++i;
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
        {"rserrdocisedit", rserrdocisedit, "Документ редактируется!"},
        {"rserrdoclock", rserrdoclock, "Ошибка блокировки документа!"},
        {"rserrright_edit", rserrright_edit, "У Вас нет прав на редактирование!"},
        {"rserrright_ch_status", rserrright_ch_status, "У Вас нет прав на изменение состояния!"},
        {"rsexinvalidfileformat", rsexinvalidfileformat, "Неизвестный формат файла!"},
        {"rsexblankinit", rsexblankinit, "Ошибка инициализации списка бланков."},
        {"rsexfilenotfound", rsexfilenotfound, "Файл \"%s\" не найден!"},
        {"rsqudeleterecord", rsqudeleterecord, "Удалить запись \"%s\"?"},
        {"rsqusavechangesindoc", rsqusavechangesindoc, "Сохранить изменения в документе \"%s\"?"},
        {"rsquinstall", rsquinstall, "Установить?"},
        {"rsqulinkyesassketch", rsqulinkyesassketch, "\"Да\" - привязка эскиза к текущей записи"},
        {"rsqulinknoasbackground", rsqulinknoasbackground, "\"Нет\" - добавление фона выделенным полям"},
        {"rsinitpaths", rsinitpaths, "Проверка каталогов"},
        {"rsloadrefokpdii", rsloadrefokpdii, "Загрузка справочника ОКПД2"},
        {"rsrunning", rsrunning, "Запуск"},
        {"rsblankidischanged", rsblankidischanged, "Тип бланка изменен:\r\n\"%s\" ->\r\n\"%s\"!"},
        {"rserrordocformat", rserrordocformat,
         "Стр.: %d; секция: \"%s\"; строка: %d; поле: \"%s\"; ошибка: \"%s\""},
        {"rseditingandlock", rseditingandlock, "Редактируется пользователем \"%s\". Дата/время блокировки: %s"},
        {"rsdate_activated", rsdate_activated, "Введен"},
        {"rsdate_lock", rsdate_lock, "Дата блокировки"},
        {"rsconditionlike", rsconditionlike, "Содержит"},
        {"rsconditionlessequal", rsconditionlessequal, "Меньше или равно"},
        {"rsand", rsand, "И"},
        {"rselse", rselse, "Или"},
        {"rstabaddins", rstabaddins, "Расширения"},
        {"rsacceptwithchild", rsacceptwithchild, "Разрешить включая подчиненные"},
        {"rsprohibitvertical", rsprohibitvertical, "Запретить все для столбца"},
        {"rsok", rsok, "ОК"},
        {"rscancel", rscancel, "Отмена"},
        {"rsfindandreplace", rsfindandreplace, "Найти и заменить"},
        {"rspressakey", rspressakey, "Нажмите клавишу..."},
        {"rsyoucanpressctrlp", rsyoucanpressctrlp, "Можно нажать, например, Ctrl+P..."},
        {"rsdocumentsecondseconly", rsdocumentsecondseconly, "Только средняя секция документа"},
        {"rslastnameandfirstandmiddleshort", rslastnameandfirstandmiddleshort, "Фамилия И. О."},
        {"rsdoctypesblanks", rsdoctypesblanks, "Виды бланков документов"},
        {"rsdeletetorbinfromallwcr", rsdeletetorbinfromallwcr, "Удаление объекта в корзину из всех рабочих центров"},
        {"rsfontcaselower", rsfontcaselower, "все строчные"},
        {"rssketchextractto", rssketchextractto, "Извлечь эскиз в..."},
        {"rsokpd2", rsokpd2, "ОКПД2"},
        {"rsemail", rsemail, "Email"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(c.value, QString::fromUtf8(c.expected)) << c.name;
}

// Callers pass their arguments in this order and of these kinds; a text that drifts breaks them.
TEST(ZelResStrings, FormatTextsTakeTheirArgumentsInOrder)
{
    const struct
    {
        const char *name;
        const QString &value;
        const char *conversions;
    } cases[] = {
        {"rsactualityversioniscancelled", rsactualityversioniscancelled, "dd"},
        {"rsblankidischanged", rsblankidischanged, "ss"},
        {"rsblankversionischanged", rsblankversionischanged, "ss"},
        {"rseditingandlock", rseditingandlock, "ss"},
        {"rserrordocformat", rserrordocformat, "dsdss"},
        {"rsexfilenotfound", rsexfilenotfound, "s"},
        {"rssearchedstrnotfound_format", rssearchedstrnotfound_format, "s"},
        {"rsqudeletedep", rsqudeletedep, "s"},
        {"rsqudeletedeppcs", rsqudeletedeppcs, "s"},
        {"rsqudeleterecord", rsqudeleterecord, "s"},
        {"rsqudeletewcr", rsqudeletewcr, "s"},
        {"rsqusavechangesindoc", rsqusavechangesindoc, "s"},
        {"rsqusetstatus", rsqusetstatus, "s"},
        // Shown as they stand or joined with others: no placeholder at all.
        {"rsnewupdatesisaccepted", rsnewupdatesisaccepted, ""},
        {"rsresume", rsresume, ""},
        {"rsdelrec", rsdelrec, ""},
        {"rssetthefontsforcorrectuse", rssetthefontsforcorrectuse, ""},
        {"rsattention", rsattention, ""},
        {"rsanewverswithedition0willbecreated", rsanewverswithedition0willbecreated, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Conversions(c.value), QString::fromLatin1(c.conversions)) << c.name;
}

TEST(ZelResStrings, BlankTypeChangeReadsAsThreeLines)
{
    const QString text = QString::asprintf(qUtf8Printable(rsblankidischanged), "ТК-01", "МК-02");
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Тип бланка изменен:"));
    EXPECT_EQ(lines[1], QStringLiteral("\"ТК-01\" ->"));
    EXPECT_EQ(lines[2], QStringLiteral("\"МК-02\"!"));
}

TEST(ZelResStrings, CancelledVersionJoinsVersionAndRevisionByAPoint)
{
    EXPECT_EQ(QString::asprintf(qUtf8Printable(rsactualityversioniscancelled), 3, 1),
              QStringLiteral("Актуальная версия: 3.1 отменена!"));
}

// The categories window builds the delete question from the bare caption; both ways must read alike.
TEST(ZelResStrings, DeleteQuestionBuiltFromItsCaptionMatchesTheQuestion)
{
    const QByteArray name = QStringLiteral("Технолог").toUtf8();
    const QString direct = QString::asprintf(qUtf8Printable(rsqudeleterecord), name.constData());
    const QString built = QString::asprintf("%s \"%s\"?", qUtf8Printable(rsdelrec), name.constData());
    EXPECT_EQ(direct, built);
    EXPECT_EQ(direct, QStringLiteral("Удалить запись \"Технолог\"?"));
}
