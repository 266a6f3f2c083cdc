/*
 * Holds the program's Russian interface texts as shared constants, so that wording is changed here
 * and not where a message is shown. Being inline, each constant is one object across all units
 * that include the header. A text with placeholders is a contract with its callers: the number,
 * order and types of the arguments must follow the text, and a mismatch is undefined behaviour at
 * run time. rserrordocformat, for example, takes an int, a text, an int and two more texts. A text
 * without placeholders can be shown as it stands.
 */
#pragma once
// Every user-visible text of the main program, by the name code refers to it with.
// Texts with placeholders take "%s" (a text) and "%d" (an integer) in order; fill them with
// QString::asprintf on the UTF-8 form (qUtf8Printable), which reads "%s" arguments as UTF-8.
// "\r\n" inside a text is a line break of the message.
#include <QString>

// Error messages
inline const QString rserrordocformat = QStringLiteral("Стр.: %d; секция: \"%s\"; строка: %d; поле: \"%s\"; ошибка: \"%s\"");
// The quoted names and the arrow are fixed words, so there is nothing to fill in.
inline const QString rserraddeqtowcr = QStringLiteral("Ошибка создания связи \"Рабочий центр\" -> \"Оборудование\"!");
inline const QString rserrchangepassword = QStringLiteral("Ошибка изменения пароля!");
// The narrowest of three similar refusals: this one says the document is being edited, the next
// that it is already open, and the third that it is open for viewing or editing. Pick by what the
// caller has actually established.
inline const QString rserrdocisedit = QStringLiteral("Документ редактируется!");
inline const QString rserrdocisopen = QStringLiteral("Документ уже открыт!");
inline const QString rserrdocisview = QStringLiteral("Документ открыт для просмотра/редактирования!");
inline const QString rserrdocloaded = QStringLiteral("Ошибка загрузки документа!");
inline const QString rserrdoclock = QStringLiteral("Ошибка блокировки документа!");
inline const QString rserrdocnotopen = QStringLiteral("Ошибка открытия документа!");
// Covers both missing records and missing fields without saying which, so it suits a check that
// does not tell the two apart.
inline const QString rserrdocrecorfldisnotfound = QStringLiteral("Не найдены записи или поля для привязки!");
inline const QString rserrdocrevisempty = QStringLiteral("Для документа не создано ни одной редакции!");
inline const QString rserrdocsave = QStringLiteral("Ошибка сохранения документа!");
inline const QString rserrdocunlock = QStringLiteral("Ошибка снятия блокировки документа!");
inline const QString rserrfieldisempty = QStringLiteral("Значение в поле не задано!");
// The object counterparts of the three document refusals above, with the same distinction between
// edited, open, and open for viewing or editing.
inline const QString rserrobjisedit = QStringLiteral("Объект уже редактируется!");
inline const QString rserrobjisopen = QStringLiteral("Объект уже открыт!");
inline const QString rserrobjisview = QStringLiteral("Объект открыт для просмотра/редактирования!");
inline const QString rserrobjlock = QStringLiteral("Ошибка блокировки объекта!");
// Blames the password alone. rsloginerr names login or password together, so swapping the two
// changes what the user learns about the login.
inline const QString rserrpassword = QStringLiteral("Пароль указан неверно!");
inline const QString rserrrecisexists = QStringLiteral("Запись с указанными параметрами уже существует!");
inline const QString rserrshortcutisused = QStringLiteral("Указанная комбинация клавиш уже используется!");
// Carries no detail at all; where the cause is known, a more specific text tells the user more.
inline const QString rserrunknown = QStringLiteral("Неизвестная ошибка!");

// Missing-right messages
inline const QString rserrright_action = QStringLiteral("У Вас нет прав на выполнение данного действия!");
// From here to the end of the group each message names the refused operation; rserrright_action
// above is the general one for anything else.
inline const QString rserrright_ch_status = QStringLiteral("У Вас нет прав на изменение состояния!");
inline const QString rserrright_edit = QStringLiteral("У Вас нет прав на редактирование!");
inline const QString rserrright_export = QStringLiteral("У Вас нет прав на экспорт!");
inline const QString rserrright_import = QStringLiteral("У Вас нет прав на импорт!");
inline const QString rserrright_print = QStringLiteral("У Вас нет прав на печать!");

// Texts of errors raised as exceptions
inline const QString rsexblankinit = QStringLiteral("Ошибка инициализации списка бланков.");
inline const QString rsexblankloaded = QStringLiteral("Ошибка загрузки бланка!");
inline const QString rsexdataloaded = QStringLiteral("Ошибка загрузки данных!");
inline const QString rsexdeletelink = QStringLiteral("Ошибка удаления связи!");
// Filled as QString::asprintf(qUtf8Printable(rsexfilenotfound), qUtf8Printable(name)); with name
// "a.txt" it reads: Файл "a.txt" не найден! Keep qUtf8Printable inside the call, because the
// buffer it points to lives only until the end of that expression. A QString itself cannot stand
// for "%s".
inline const QString rsexfilenotfound = QStringLiteral("Файл \"%s\" не найден!");
inline const QString rsexinvalidfileformat = QStringLiteral("Неизвестный формат файла!");
inline const QString rsexinvalidparam = QStringLiteral("Неверно указаны параметры!");
inline const QString rsexprjmgrdepdelete = QStringLiteral("Ошибка удаления цеха!");
inline const QString rsexprjmgrdepisnull = QStringLiteral("Обозначение цеха не может быть пустым!");
// Says that the document's designation is taken, while the next text says that an object with the
// same parameters exists; they point the user to different fields.
inline const QString rsexprjmgrobjdocerr = QStringLiteral("Документ с указанным обозначением существует!");
inline const QString rsexprjmgrobjerr = QStringLiteral("Объект с указанными параметрами существует!");
inline const QString rsexprjmgrwcrdelete = QStringLiteral("Ошибка удаления рабочего центра!");
inline const QString rsexupdating = QStringLiteral("Ошибка обновления!");
// From here to the end of the group the texts have no closing mark, while the numbered run from
// rsexblankloaded to rsexupdating ends in "!". Code that joins these texts with others must not
// count on one.
inline const QString rsexprjmgrobjdoc_id = QStringLiteral("Отсутствует обозначение документа");
inline const QString rsexprjmgrobjcreate = QStringLiteral("Ошибка создания объекта");
inline const QString rsexprjmgrobjname = QStringLiteral("Отсутствует наименование объекта");
inline const QString rsexprjmgrobjmode = QStringLiteral("Неизвестный режим");
// Differs from rsexinvalidparam by the missing "!" alone, so comparing the two as strings finds
// them unequal.
inline const QString rsexprjmgrobjparam = QStringLiteral("Неверно указаны параметры");
inline const QString rsexprjmgrobjtype = QStringLiteral("Неизвестный тип объекта");

// Questions (yes/no or yes/no/cancel)
inline const QString rsquaddassketch = QStringLiteral("Добавить как эскиз?");
inline const QString rsquaddrevdesc = QStringLiteral("Добавить описание редакции?");
// Word for word the same as rsblankexists near the end of the file. They are separate constants,
// so a change of wording has to be made in both.
inline const QString rsqublankisexistupd = QStringLiteral("Указанный бланк уже добавлен! Обновить?");
// Announces a newer version of the blank, whereas rsqublankisexistupd says just that the blank has
// already been added.
inline const QString rsqublankisoldneedupd = QStringLiteral("Найдена новая версия бланка! Обновить?");
inline const QString rsqucleardoc = QStringLiteral("Очистить документ?");
inline const QString rsqucontinuesearchingagain = QStringLiteral("Продолжить поиск сначала?");
inline const QString rsqudeleteallrecs = QStringLiteral("Удалить все записи в документе?");
// The quotation marks are part of the text, so pass the bare name: 12 gives: Удалить цех "12"? A
// name that is already quoted would show doubled marks.
inline const QString rsqudeletedep = QStringLiteral("Удалить цех \"%s\"?");
// Asks about a section (участок), not the whole workshop (цех) named in the question above; both
// take one name, so the compiler will not notice if they are mixed up.
inline const QString rsqudeletedeppcs = QStringLiteral("Удалить участок \"%s\"?");
inline const QString rsqudeletelink = QStringLiteral("Удалить связь?");
// Speaks of taking an object out of a work centre, while rsqudeletelink asks about a link in
// general and rsqudeletewcr about the work centre itself.
inline const QString rsqudeletelinkwithwcr = QStringLiteral("Удалить объект из состава рабочего центра?");
inline const QString rsqudeleterecord = QStringLiteral("Удалить запись \"%s\"?");
inline const QString rsqudeletewcr = QStringLiteral("Удалить рабочий центр \"%s\"?");
// Does not mention the recycle bin. Where the object goes to the bin and can be restored,
// rsqumovetorecyclebin is the text that says so.
inline const QString rsqudestroy = QStringLiteral("Удалить текущий объект?");
inline const QString rsqudestroyall = QStringLiteral("Удалить все?");
inline const QString rsquinstall = QStringLiteral("Установить?");
inline const QString rsqumovetorecyclebin = QStringLiteral("Удалить в корзину?");
// Asks about the whole bin; the next question asks about a single object. They take no arguments,
// so neither shows the user what will be restored.
inline const QString rsqurestoreallfromrecyclebin = QStringLiteral("Восстановить все из корзины?");
inline const QString rsqurestorefromrecyclebin = QStringLiteral("Восстановить объект?");
// For a place where what has changed is obvious. With several documents open, the next text is
// clearer, as it names the document through its "%s".
inline const QString rsqusavechanges = QStringLiteral("Сохранить изменения?");
inline const QString rsqusavechangesindoc = QStringLiteral("Сохранить изменения в документе \"%s\"?");
// The argument is put in front of the user, so pass the state's caption and not an internal code
// or number.
inline const QString rsqusetstatus = QStringLiteral("Перевести состояние в \"%s\"?");
// Not a question but an explanation of the "Нет" answer, as the next text is of "Да". Both quote
// the button captions literally, so changing rsno or rsyes means changing them here too. This one
// is declared first, so a message that explains "Да" first has to join them in the opposite order.
inline const QString rsqulinknoasbackground = QStringLiteral("\"Нет\" - добавление фона выделенным полям");
inline const QString rsqulinkyesassketch = QStringLiteral("\"Да\" - привязка эскиза к текущей записи");

// Start-up and loading status lines
inline const QString rscheckingupdates = QStringLiteral("Проверка обновлений");
// The status lines in this group end without a mark or dots; code that wants "..." after them has
// to add it.
inline const QString rsinitconnect = QStringLiteral("Инициализация подключения");
inline const QString rsinitfont = QStringLiteral("Проверка шрифта");
inline const QString rsinitlibrary = QStringLiteral("Загрузка библиотек");
inline const QString rsinitpaths = QStringLiteral("Проверка каталогов");
inline const QString rsinitsettings = QStringLiteral("Загрузка настроек");
inline const QString rsloadrefattrs = QStringLiteral("Загрузка справочника атрибутов");
inline const QString rsloadrefattrsrights = QStringLiteral("Загрузка справочника прав на атрибуты");
inline const QString rsloadrefokei = QStringLiteral("Загрузка справочника единиц измерения");
// The bare caption of the same classifier is rsokpd2; this one is a whole status phrase and does
// not suit a column or field.
inline const QString rsloadrefokpdii = QStringLiteral("Загрузка справочника ОКПД2");
inline const QString rsloadrefpur = QStringLiteral("Загрузка признаков покупки");
inline const QString rslogin = QStringLiteral("Логин");
inline const QString rsrunning = QStringLiteral("Запуск");
inline const QString rstypesload = QStringLiteral("Загрузка типов объектов");
inline const QString rsupdatethesystem = QStringLiteral("Обновление системы");

// Captions of date columns
inline const QString rsdate_activated = QStringLiteral("Введен");
// Like rsdate_activated, it leaves out the word "Дата" that the captions below carry. Outside a
// date column it would read as a state and not as a date.
inline const QString rsdate_cancelled = QStringLiteral("Отменен");
inline const QString rsdate_create = QStringLiteral("Дата создания");
inline const QString rsdate_end = QStringLiteral("Дата окончания");
inline const QString rsdate_lock = QStringLiteral("Дата блокировки");
inline const QString rsdate_update = QStringLiteral("Дата изменения");

// Comparison names of filters
inline const QString rsconditionequal = QStringLiteral("Равно");
inline const QString rsconditionless = QStringLiteral("Меньше");
// Includes the bound, unlike rsconditionless: against 5, the value 5 passes "Меньше или равно" but
// not "Меньше". The same holds for rsconditionmoreequal and rsconditionmore.
inline const QString rsconditionlessequal = QStringLiteral("Меньше или равно");
// Promises the user a match anywhere inside the value, so that "тол" is found in "стол". A
// comparison that matches just the beginning would not fit this caption.
inline const QString rsconditionlike = QStringLiteral("Содержит");
inline const QString rsconditionmore = QStringLiteral("Больше");
inline const QString rsconditionmoreequal = QStringLiteral("Больше или равно");
inline const QString rsconditionnotequal = QStringLiteral("Не равно");

// Ribbon tab captions
inline const QString rstabaddins = QStringLiteral("Расширения");
inline const QString rstabdataexchange = QStringLiteral("Обмен данными");
inline const QString rstabfile = QStringLiteral("Файл");
// The noun, as suits a tab. The command captions rspaste and rsinsert use the verb "Вставить".
inline const QString rstabpaste = QStringLiteral("Вставка");

// Rights-grid commands
inline const QString rsacceptall = QStringLiteral("Разрешить все");
inline const QString rsacceptcurrent = QStringLiteral("Разрешить текущий");
// "horizontal" in the name means along a row, and "vertical" in the next one down a column. The
// prohibiting commands below follow the same naming.
inline const QString rsaccepthorizontal = QStringLiteral("Разрешить все для строки");
inline const QString rsacceptvertical = QStringLiteral("Разрешить все для столбца");
// Has no prohibiting counterpart: the four commands below cover all, the current one, a row and a
// column, but not subordinates.
inline const QString rsacceptwithchild = QStringLiteral("Разрешить включая подчиненные");
inline const QString rsprohibitall = QStringLiteral("Запретить все");
inline const QString rsprohibitcurrent = QStringLiteral("Запретить текущий");
inline const QString rsprohibithorizontal = QStringLiteral("Запретить все для строки");
inline const QString rsprohibitvertical = QStringLiteral("Запретить все для столбца");

// Other messages and formats
inline const QString rsanewverswithedition0willbecreated = QStringLiteral("Будет создана новая версия с редакцией 0!");
// Says nothing of who cancelled; rscanceledbyuser attributes the cancelling to the user.
inline const QString rsactioniscanceled = QStringLiteral("Действие отменено!");
// Takes two ints with a dot between them: 3 and 1 give "3.1", while 1 and 10 give "1.10", which is
// a pair of numbers and not a decimal fraction. A 64-bit value does not match "%d" and needs
// converting to int first.
inline const QString rsactualityversioniscancelled = QStringLiteral("Актуальная версия: %d.%d отменена!");
inline const QString rsappisalreadyrunning = QStringLiteral("Приложение уже запущено!");
inline const QString rsattention = QStringLiteral("Внимание!");
// The old type comes first and the new one second. With A and B the message has three lines: the
// heading, "A" -> and "B"!
inline const QString rsblankidischanged = QStringLiteral("Тип бланка изменен:\r\n\"%s\" ->\r\n\"%s\"!");
// Old version first, then new, on one line below the heading. The versions are texts here, unlike
// in rsactualityversioniscancelled, so numbers have to be turned into strings before the call.
inline const QString rsblankversionischanged = QStringLiteral("Бланк обновлен до актуальной версии:\r\n\"%s\" -> \"%s\"!");
inline const QString rscanceledbyuser = QStringLiteral("Отменено пользователем");
inline const QString rsdefault = QStringLiteral("По умолчанию");
inline const QString rsdifferenttypesofblank = QStringLiteral("Используются разные типы бланков!");
inline const QString rsdocinviewmode = QStringLiteral("Документ открыт в режиме просмотра!");
inline const QString rsdocumentblankversion = QStringLiteral("Документ использует актуальную версию бланка!");
// The first argument is the user and the second the date and time, already formatted as text. Both
// are "%s", so a swap compiles without complaint and shows up only on screen.
inline const QString rseditingandlock = QStringLiteral("Редактируется пользователем \"%s\". Дата/время блокировки: %s");
inline const QString rsneedsavedocforcontinue = QStringLiteral("Для продолжения необходимо сохранить документ!");
inline const QString rsloginerr = QStringLiteral("Неверно указаны значения логина или пароля!");
// The name speaks of accepted updates, but the text merely says that new ones are available; it
// does not report an installation.
inline const QString rsnewupdatesisaccepted = QStringLiteral("Доступны новые обновления!");
inline const QString rsresume = QStringLiteral("Продолжить?");
// The searched string goes between the quotation marks already present. Text typed by the user
// belongs in the argument and never in the format, where a "%" in it would be read as a
// placeholder.
inline const QString rssearchedstrnotfound_format = QStringLiteral("Искомая строка \"%s\" не найдена!");
// Ends with a colon, so the font names have to follow it; shown alone, the sentence is incomplete.
inline const QString rssetthefontsforcorrectuse = QStringLiteral("Для корректной работы системы установите следующие шрифты:");
// States that the change has succeeded, so it belongs after the new password is stored and not
// before.
inline const QString rsthepasswwbchange = QStringLiteral("Пароль был успешно изменен!");

// Captions and labels
inline const QString rsaboutproject = QStringLiteral("О проекте");
inline const QString rsaction = QStringLiteral("Действие");
inline const QString rsactions = QStringLiteral("Действия");
inline const QString rsactivate = QStringLiteral("Активировать");
inline const QString rsactivatedversion = QStringLiteral("Активирована версия");
// Four captions lie close together: the activated version, this actual one, rscurrentversion and
// rslastrevision. They are different phrases for the user, so do not replace one with another to
// save a constant.
inline const QString rsactualityversion = QStringLiteral("Актуальная версия");
inline const QString rsadd = QStringLiteral("Добавить");
// With the next three texts it covers the four places for a new record: after the selected one, at
// the start, at the end, before the selected one. The first and the last of them make sense only
// when a record is selected.
inline const QString rsaddafterselected = QStringLiteral("Добавить после выделенной записи");
inline const QString rsaddasfirst = QStringLiteral("Добавить в начало");
inline const QString rsaddaslast = QStringLiteral("Добавить в конец");
inline const QString rsaddbeforeselected = QStringLiteral("Добавить перед выделенной записью");
inline const QString rsaddcondition = QStringLiteral("Добавить условие");
inline const QString rsadddep = QStringLiteral("Добавить цех");
inline const QString rsadddeppiece = QStringLiteral("Добавить участок");
// Mind the spelling of the name: a search for "equipment" finds rsaddlinktoequipment but not this
// constant.
inline const QString rsaddequimpment = QStringLiteral("Добавить оборудование");
inline const QString rsaddlinktoequipment = QStringLiteral("Добавить связь с оборудованием");
inline const QString rsaddworkcenter = QStringLiteral("Добавить рабочий центр");
inline const QString rsand = QStringLiteral("И");
inline const QString rsappslist = QStringLiteral("Список программ");
inline const QString rsattrs = QStringLiteral("Атрибуты");
inline const QString rsattrslinks = QStringLiteral("Атрибуты связи");
inline const QString rsautoid = QStringLiteral("Сформировать обозначение автоматически");
inline const QString rsblank = QStringLiteral("Бланк");
inline const QString rsblankcurrent = QStringLiteral("Текущий бланк");
inline const QString rsblankname = QStringLiteral("Наименование бланка");
inline const QString rsblanks = QStringLiteral("Бланки");
inline const QString rsblankstypeavailable = QStringLiteral("Доступные типы бланков");
inline const QString rsblankversion = QStringLiteral("Версия бланка");
inline const QString rsbuffer = QStringLiteral("Буфер");
inline const QString rsbuild = QStringLiteral("Сборка");
inline const QString rscancel = QStringLiteral("Отмена");
inline const QString rscategory = QStringLiteral("Категория");
inline const QString rschange = QStringLiteral("Изменить");
inline const QString rschangepassword = QStringLiteral("Изменение пароля");
inline const QString rschoosefromdictionary = QStringLiteral("Выбрать из справочника");
inline const QString rsclear = QStringLiteral("Очистить");
inline const QString rsclose = QStringLiteral("Закрыть");
inline const QString rscloseall = QStringLiteral("Закрыть все");
inline const QString rsclosecurrent = QStringLiteral("Закрыть текущий");
inline const QString rsconfirmthepassword = QStringLiteral("Подтвердите пароль");
inline const QString rscontrol = QStringLiteral("Управление");
inline const QString rscopy = QStringLiteral("Копировать");
inline const QString rscopyallrecords = QStringLiteral("Копировать все строки");
inline const QString rscopycell = QStringLiteral("Копировать ячейку");
inline const QString rscopyfilter = QStringLiteral("Копировать фильтр");
inline const QString rscopyfontparam = QStringLiteral("Копировать настройки шрифта");
inline const QString rscopyfromdocfooter = QStringLiteral("Копировать завершение страниц документа");
inline const QString rscopyfromdocheader = QStringLiteral("Копировать шапку документа");
inline const QString rscopystring = QStringLiteral("Копировать строку");
inline const QString rscreated = QStringLiteral("Создан");
inline const QString rscreateedit = QStringLiteral("Создание/редактирование");
inline const QString rscurrentversion = QStringLiteral("Текущая версия");
inline const QString rscustomcopyparam = QStringLiteral("Настройка параметров копирования");
inline const QString rscustominsertparam = QStringLiteral("Настройка параметров вставки");
inline const QString rscut = QStringLiteral("Вырезать");
inline const QString rsdata = QStringLiteral("Данные");
inline const QString rsdeactivate = QStringLiteral("Деактивировать");
inline const QString rsdebug = QStringLiteral("Отладка");
inline const QString rsdelete = QStringLiteral("Удалить");
// Tells the user that the link alone goes. The next text is far wider: it puts the object in the
// recycle bin from all work centres.
inline const QString rsdeletelinkonly = QStringLiteral("Удаление только связи");
inline const QString rsdeletetorbinfromallwcr = QStringLiteral("Удаление объекта в корзину из всех рабочих центров");
inline const QString rsdelrec = QStringLiteral("Удалить запись");
inline const QString rsdescription = QStringLiteral("Описание");
inline const QString rsdoccategories = QStringLiteral("Категории документов");
inline const QString rsdoctypes = QStringLiteral("Типы документов");
inline const QString rsdoctypesblanks = QStringLiteral("Виды бланков документов");
inline const QString rsdocument = QStringLiteral("Документ");
inline const QString rsdocumentsafemode = QStringLiteral("Защищенный режим просмотра");
// The text says "middle section only", which the name does not show.
inline const QString rsdocumentsecondseconly = QStringLiteral("Только средняя секция документа");
inline const QString rsdocumentsource = QStringLiteral("Документ источник");
inline const QString rsdocumentstatus = QStringLiteral("Статус документа");
inline const QString rsdocumenttarget = QStringLiteral("Документ приемник");
inline const QString rsdotdotdot = QStringLiteral("...");
inline const QString rsedit = QStringLiteral("Редактировать");
// A noun for editing as a whole, against the verb "Редактировать" above; rschange, "Изменить", is
// a third wording.
inline const QString rsedit2 = QStringLiteral("Правка");
inline const QString rsemail = QStringLiteral("Email");
// The three rsemp_full_ captions describe a person's action, "Создал", "Изменил", "Редактирует",
// so they read correctly beside an employee. rscreated, "Создан", describes the thing created.
inline const QString rsemp_full_create = QStringLiteral("Создал");
inline const QString rsemp_full_update = QStringLiteral("Изменил");
inline const QString rsemp_full_edit = QStringLiteral("Редактирует");
inline const QString rsemployee = QStringLiteral("Сотрудник");
inline const QString rsemployees = QStringLiteral("Сотрудники");
inline const QString rserrors = QStringLiteral("Ошибки");
inline const QString rsexport = QStringLiteral("Экспорт");
// Despite the name, the text is "Или" (or), the counterpart of rsand, "И". It does not introduce
// an alternative branch.
inline const QString rselse = QStringLiteral("Или");
inline const QString rsfieldaddbackground = QStringLiteral("Добавить фон");
inline const QString rsfielddelbackground = QStringLiteral("Удалить фон");
inline const QString rsfiletype = QStringLiteral("Тип файла");
inline const QString rsfilter = QStringLiteral("Фильтр");
inline const QString rsfilterbyparams = QStringLiteral("Фильтр по параметрам");
inline const QString rsfind = QStringLiteral("Найти");
inline const QString rsfindnext = QStringLiteral("Найти далее");
inline const QString rsfindandreplace = QStringLiteral("Найти и заменить");
inline const QString rsfirstname = QStringLiteral("Имя");
inline const QString rsfont = QStringLiteral("Шрифт");
// The lower case is deliberate, as the capitals are in the next text: each caption shows the
// effect it names. Bringing them into line with the other captions would lose that.
inline const QString rsfontcaselower = QStringLiteral("все строчные");
inline const QString rsfontcaseupper = QStringLiteral("ВСЕ ПРОПИСНЫЕ");
inline const QString rsfooter = QStringLiteral("Нижний колонтитул");
inline const QString rsformat = QStringLiteral("Формат");
inline const QString rsgoto = QStringLiteral("Перейти к...");
inline const QString rsgrabkey = QStringLiteral("Захватить клавишу");
inline const QString rsheader = QStringLiteral("Верхний колонтитул");
inline const QString rshelp = QStringLiteral("Помощь");
inline const QString rsimport = QStringLiteral("Импорт");
inline const QString rsinfo = QStringLiteral("Информация");
inline const QString rsinputthepassword = QStringLiteral("Укажите пароль");
inline const QString rsinsert = QStringLiteral("Вставить");
inline const QString rsinsertparams = QStringLiteral("Параметры вставки");
inline const QString rsinsertsymbol = QStringLiteral("Вставка символа");
inline const QString rsinvertrights = QStringLiteral("Инвертировать права");
inline const QString rslastname = QStringLiteral("Фамилия");
// Shows the shape of a short name, the surname followed by two initials with full stops; the
// letters are a pattern and not placeholders to fill in.
inline const QString rslastnameandfirstandmiddleshort = QStringLiteral("Фамилия И. О.");
inline const QString rslastrevision = QStringLiteral("Последняя редакция");
inline const QString rslinks = QStringLiteral("Связи");
inline const QString rslist = QStringLiteral("Список");
// The genitive plural calls for a number next to it, as rsstartfromrecord does: 50 records
// starting from record 101 would be records 101 to 150.
inline const QString rsloadrecords = QStringLiteral("Загрузить записей");
inline const QString rsmainparams = QStringLiteral("Основные параметры");
inline const QString rsmiddlename = QStringLiteral("Отчество");
inline const QString rsno = QStringLiteral("Нет");
inline const QString rsmessages = QStringLiteral("Сообщения");
inline const QString rsobject = QStringLiteral("Объект");
inline const QString rsokpd2 = QStringLiteral("ОКПД2");
inline const QString rsopen = QStringLiteral("Открыть");
// The same word as rsinsert, kept as a separate constant. Rewording one leaves the other as it
// was, which matters if both are seen in the same window.
inline const QString rspaste = QStringLiteral("Вставить");
inline const QString rspastefilter = QStringLiteral("Вставить фильтр");
inline const QString rsphoto = QStringLiteral("Фотография");
inline const QString rspressakey = QStringLiteral("Нажмите клавишу...");
inline const QString rsprojectmanager = QStringLiteral("Менеджер проектов");
inline const QString rsprojects = QStringLiteral("Проекты");
inline const QString rsproperty = QStringLiteral("Свойство");
inline const QString rsrecordsgroup = QStringLiteral("Группа записей");
inline const QString rssave = QStringLiteral("Сохранить");
inline const QString rsscheme = QStringLiteral("Схема");
inline const QString rsselect = QStringLiteral("Выбор");
// rsunselectall is its opposite; rsselectbytemplate selects by a pattern instead of everything.
inline const QString rsselectall = QStringLiteral("Выбрать все");
inline const QString rsselectbytemplate = QStringLiteral("Выделить по шаблону");
inline const QString rsselecttheblank = QStringLiteral("Выбор бланка");
inline const QString rsselecttherevision = QStringLiteral("Выберите редакцию");
// Picks the colour from the document itself, whereas rssettransparentcolor has the user set it by
// hand. The two names are close, so check the text before using either.
inline const QString rsselecttransparentcolor = QStringLiteral("Выбрать цвет в документе");
inline const QString rssettings = QStringLiteral("Настройки");
inline const QString rssetthepassword = QStringLiteral("Установить пароль");
inline const QString rssettransparentcolor = QStringLiteral("Задать цвет вручную");
inline const QString rssketchadd = QStringLiteral("Добавить эскиз");
inline const QString rssketchextractto = QStringLiteral("Извлечь эскиз в...");
// "Изменить" here goes with a name that says replace; the general caption for replacing is
// rsreplace, "Заменить".
inline const QString rssketchreplace = QStringLiteral("Изменить эскиз");
inline const QString rssketchsettransparent = QStringLiteral("Задать прозрачность эскиза");
inline const QString rssketchsettransparentcolor = QStringLiteral("Задать цвет прозрачности");
inline const QString rsstatus = QStringLiteral("Статус");
inline const QString rsstringtype = QStringLiteral("Тип строки");
// The product's full title.
inline const QString rsorva = QStringLiteral("Система технологической подготовки производства");
inline const QString rsstyles = QStringLiteral("Стили");
inline const QString rssymbols = QStringLiteral("Символы");
inline const QString rstable = QStringLiteral("Таблица");
inline const QString rstotal = QStringLiteral("Итого");
inline const QString rsstartfromrecord = QStringLiteral("Начиная с записи");
inline const QString rsparameters = QStringLiteral("Параметры");
inline const QString rsrecyclebin = QStringLiteral("Корзина");
// Reads "Обновить", as in refreshing a view; for updating the system itself there is
// rsupdatethesystem.
inline const QString rsreload = QStringLiteral("Обновить");
inline const QString rsreplace = QStringLiteral("Заменить");
inline const QString rsreplacedon = QStringLiteral("Заменено на");
inline const QString rsresetthepassword = QStringLiteral("Сбросить пароль");
inline const QString rsrevision = QStringLiteral("Редакция");
inline const QString rsrole = QStringLiteral("Роль");
inline const QString rsroles = QStringLiteral("Роли");
inline const QString rssearch = QStringLiteral("Поиск");
inline const QString rsselectshortcut = QStringLiteral("Выбор комбинации клавиш");
inline const QString rssite = QStringLiteral("Сайт");
inline const QString rssupport = QStringLiteral("Техническая поддержка");
inline const QString rstelegramchannel = QStringLiteral("Телеграм канал");
inline const QString rstype = QStringLiteral("Тип");
inline const QString rsuniblocksset = QStringLiteral("Набор");
inline const QString rsunits = QStringLiteral("Единицы измерения");
inline const QString rsunselectall = QStringLiteral("Снять выделение со всех");
inline const QString rsusermanual = QStringLiteral("Руководство пользователя");
inline const QString rsvalue = QStringLiteral("Значение");
inline const QString rsversion = QStringLiteral("Версия");
inline const QString rswarehouse = QStringLiteral("Склад");
inline const QString rsworkcenters = QStringLiteral("Рабочие центры");
inline const QString rsyes = QStringLiteral("Да");
// Ctrl+P is a fixed example inside the sentence and not the shortcut currently assigned.
inline const QString rsyoucanpressctrlp = QStringLiteral("Можно нажать, например, Ctrl+P...");
inline const QString rsok = QStringLiteral("ОК");
// The caption for the user, distinct from rslogin, "Логин", which names the sign-in field.
inline const QString rsusername = QStringLiteral("Пользователь");
inline const QString rsconnection = QStringLiteral("Подключение");

// Administration windows
inline const QString rsquresetpassword = QStringLiteral("Сбросить пароль сотрудника \"%s\"?\r\nСотрудник не сможет войти в систему, пока ему не будет установлен новый пароль.");
// Spells out the whole rule, the limit of 32 included, so a check shown with this text must agree
// with it: "_run1" fits, while "1run" (starts with a digit), "run-1" (has a hyphen) and any name
// of 33 characters do not.
inline const QString rserractionname = QStringLiteral("Обозначение действия должно начинаться с латинской буквы или \"_\" и содержать только латинские буквы, цифры и \"_\" (не более 32 символов)!");

// The blanks window: an update that found no row to write.
inline const QString rsblanknotfound = QStringLiteral("Бланк \"%s\" не найден в базе данных!\r\nНичего не записано.");
// Repeats rsdifferenttypesofblank and rsactioniscanceled word for word with a line break between
// them. It is a copy, so rewording either of those does not reach this message.
inline const QString rsblankdiffers = QStringLiteral("Используются разные типы бланков!\r\nДействие отменено!");
inline const QString rsblanknoid = QStringLiteral("В файле бланка нет идентификатора!");
// Says that the file cannot be read, not that it is absent; for a missing file there is
// rsexfilenotfound. Both take the file name as their one argument.
inline const QString rsblankfilebad = QStringLiteral("Файл \"%s\" не может быть прочитан!");
// A twin of rsqublankisexistupd: same words, separate constant, so keep the two in step.
inline const QString rsblankexists = QStringLiteral("Указанный бланк уже добавлен! Обновить?");

// Document information window and blank chooser
inline const QString rsdesignation = QStringLiteral("Обозначение");
// The descriptive name, next to rsdesignation, which is the code-like "Обозначение". For a
// person's name use rsfirstname, since "Наименование" is said of things.
inline const QString rsname = QStringLiteral("Наименование");
