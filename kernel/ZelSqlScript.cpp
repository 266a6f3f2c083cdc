#include "kernel/ZelSqlScript.h"

#include "foundation/ZelDirUtils.h"
#include "foundation/ZelFileWrite.h"

#include "foundation/ZelSignals.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The statement with comments removed and blanks collapsed, for recognising commands.
QString codeOf(const QString &text)
{
    QString out;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const int skipped = ZelSqlSkipQuoted(text, i);
        if (skipped == i) {
            out += text[i++];
        } else if (text[i] == u'\'' || text[i] == u'"') {
            out += QStringView(text).mid(i, skipped - i);
            i = skipped;
        } else {
            out += u' ';
            i = skipped;
        }
    }
    return out.simplified();
}

QString identifier(const QString &token)
{
    if (token.startsWith(u'"'))
        return token.mid(1, token.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return token.toUpper();
}

// The object a definition makes or changes, the columns it adds and the table a trigger or an
// index is for.
QStringList definedNames(const QString &code)
{
    static const QString name = QStringLiteral("(\"(?:[^\"]|\"\")+\"|[A-Za-z0-9_$]+)");
    static const QRegularExpression object(
        QStringLiteral("^(?:CREATE\\s+OR\\s+ALTER|RECREATE|CREATE|ALTER|DROP)\\s+(?:GLOBAL\\s+TEMPORARY\\s+)?"
                       "(?:UNIQUE\\s+)?(?:ASC\\w*\\s+|DESC\\w*\\s+)?"
                       "(TABLE|VIEW|PROCEDURE|FUNCTION|SEQUENCE|GENERATOR|DOMAIN|EXCEPTION|PACKAGE|TRIGGER|INDEX)\\s+")
            + name,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("\\bADD\\s+") + name, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression target(QStringLiteral("\\b(?:FOR|ON)\\s+") + name,
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const auto m = object.match(code);
    if (!m.hasMatch())
        return names;
    names << identifier(m.captured(2));
    const QString kind = m.captured(1).toUpper();
    if (kind == QStringLiteral("TABLE") && code.startsWith(QStringLiteral("ALTER"), Qt::CaseInsensitive))
        for (auto it = column.globalMatch(code); it.hasNext();)
            names << identifier(it.next().captured(1));
    if (kind == QStringLiteral("TRIGGER") || kind == QStringLiteral("INDEX"))
        if (const auto t = target.match(code, m.capturedEnd()); t.hasMatch())
            names << identifier(t.captured(1));
    return names;
}

// Whether text names one of names (upper-cased unless quoted, as definedNames gives them).
bool mentions(const QString &text, const QStringList &names)
{
    if (names.isEmpty())
        return false;
    static const QRegularExpression token(QStringLiteral("\"(?:[^\"]|\"\")+\"|[A-Za-z0-9_$]+"));
    QSet<QString> words;
    for (auto it = token.globalMatch(text); it.hasNext();)
        words.insert(identifier(it.next().captured(0)));
    for (const QString &n : names)
        if (words.contains(n))
            return true;
    return false;
}

// The object the engine names as in use ("object PROCEDURE "X" is in use"); none for a row.
TZelSqlScriptWait waitOf(const TZelDatabaseError &e, int failedTry, int tries)
{
    static const QRegularExpression inUse(QStringLiteral("object (\\w+) \"((?:[^\"]|\"\")+)\" is in use"));
    TZelSqlScriptWait wait;
    if (const auto m = inUse.match(e.Message()); m.hasMatch()) {
        wait.Kind = m.captured(1).toUpper();
        wait.Name = m.captured(2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    wait.Try = failedTry;
    wait.Tries = tries;
    return wait;
}

// The table a data change writes to ("update T", "delete from T", "insert into T" ...); empty
// for a statement that names none (a procedure, a block).
QString changedTable(const QString &code)
{
    static const QRegularExpression target(
        QStringLiteral("^(?:UPDATE\\s+OR\\s+INSERT\\s+INTO|INSERT\\s+INTO|MERGE\\s+INTO|DELETE\\s+FROM|UPDATE)\\s+"
                       "(\"(?:[^\"]|\"\")+\"|[A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = target.match(code);
    return m.hasMatch() ? identifier(m.captured(1)) : QString();
}

// The statement with the text of its string literals left out: a word in a literal does nothing.
QString withoutLiterals(const QString &code)
{
    QString out;
    const int n = int(code.size());
    for (int i = 0; i < n;) {
        const int skipped = ZelSqlSkipQuoted(code, i);
        if (skipped == i)
            out += code[i++];
        else {
            out += code[i] == u'\'' ? QStringLiteral("''") : QStringView(code).mid(i, skipped - i).toString();
            i = skipped;
        }
    }
    return out;
}

bool outlivesRollback(const QString &code, bool definition, int depth = 0);

// The statement with the text of its string literals blanked, each character in its place.
QString blankedLiterals(const QString &code)
{
    QString out = code;
    const int n = int(code.size());
    for (int i = 0; i < n;) {
        const int skipped = ZelSqlSkipQuoted(code, i);
        if (skipped == i) {
            ++i;
            continue;
        }
        if (code[i] == u'\'')
            for (int j = i + 1; j < skipped - 1; ++j)
                out[j] = u' ';
        i = skipped;
    }
    return out;
}

// Whether an EXECUTE STATEMENT of the statement runs a text that may do what no rollback undoes.
// The engine sees that text only when it runs: one literal is looked into like a statement of
// the script; any other text (a variable, a concatenation) may do anything, so it counts as such.
bool executesLastingText(const QString &code, int depth)
{
    static const QRegularExpression execute(QStringLiteral("\\bEXECUTE\\s+STATEMENT\\b\\s*(\\(\\s*)?"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression joined(QStringLiteral("^\\s*\\|\\|"));
    const QString blanked = blankedLiterals(code);
    for (auto it = execute.globalMatch(blanked); it.hasNext();) {
        const int start = int(it.next().capturedEnd());
        if (start >= code.size() || code[start] != u'\'' || depth >= 4)
            return true;
        const int end = ZelSqlSkipQuoted(code, start);
        if (end - start < 2 || code[end - 1] != u'\'' || joined.match(QStringView(code).mid(end)).hasMatch())
            return true;
        const QString text = codeOf(code.mid(start + 1, end - start - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
        if (outlivesRollback(text, false, depth + 1) || outlivesRollback(text, true, depth + 1))
            return true;
    }
    return false;
}

// Whether running the statement does what no rollback undoes: it steps or sets a sequence (the
// engine moves a sequence outside any transaction), or works in an autonomous transaction,
// which commits on its own. A definition only stores such text; what procedures and triggers do
// when they run is not seen here (their sequence steps leave gaps in keys, which any key may have).
bool outlivesRollback(const QString &code, bool definition, int depth)
{
    static const QRegularExpression setsSequence(
        QStringLiteral("^(?:SET\\s+GENERATOR\\b|(?:CREATE\\s+OR\\s+)?ALTER\\s+(?:SEQUENCE|GENERATOR)\\b.*\\b(?:RESTART|START\\s+WITH)\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression steps(
        QStringLiteral("\\bNEXT\\s+VALUE\\s+FOR\\b|\\bGEN_ID\\s*\\((?![^,()]*,\\s*0\\s*\\))|\\bAUTONOMOUS\\s+TRANSACTION\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString bare = withoutLiterals(code);
    if (definition)
        return setsSequence.match(bare).hasMatch();
    return steps.match(bare).hasMatch() || executesLastingText(code, depth);
}

} // namespace

QString ZelHeldText(const TZelSqlScriptWait &wait)
{
    // The kinds the engine names. The name comes last: a long one then has a line of its own.
    static const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("PROCEDURE"), QStringLiteral("занята процедура")},
        {QStringLiteral("FUNCTION"), QStringLiteral("занята функция")},
        {QStringLiteral("TABLE"), QStringLiteral("занята таблица")},
        {QStringLiteral("VIEW"), QStringLiteral("занято представление")},
        {QStringLiteral("TRIGGER"), QStringLiteral("занят триггер")},
        {QStringLiteral("PACKAGE"), QStringLiteral("занят пакет")},
        {QStringLiteral("GENERATOR"), QStringLiteral("занята последовательность")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("занята последовательность")},
        {QStringLiteral("DOMAIN"), QStringLiteral("занят домен")},
        {QStringLiteral("INDEX"), QStringLiteral("занят индекс")},
        {QStringLiteral("EXCEPTION"), QStringLiteral("занято исключение")},
    };
    if (wait.Name.isEmpty())
        return wait.Table.isEmpty() ? QStringLiteral("заняты записи")
                                    : QStringLiteral("заняты записи таблицы \"%1\"").arg(wait.Table);
    QString what = QStringLiteral("занят объект");
    for (const auto &[engine, russian] : kinds)
        if (wait.Kind == engine)
            what = russian;
    return what + QStringLiteral(" \"%1\"").arg(wait.Name);
}

namespace {

QString heldSummary(const TZelSqlScriptWait &held, int outlivingLine)
{
    const QString what = QStringLiteral("Другая копия программы держит то, что меняет скрипт: ") + ZelHeldText(held);
    if (outlivingLine == 0)
        return what + QStringLiteral(" (попыток: %1).").arg(held.Tries);
    return what + QStringLiteral(". Повторить нельзя: строка %1 скрипта меняет последовательность или пишет "
                                 "в автономной транзакции, а откат этого не отменяет.")
                      .arg(outlivingLine);
}

} // namespace

TZelScriptHeldError::TZelScriptHeldError(const TZelDatabaseError &engine, TZelSqlScriptWait held, int line,
                                         int outlivingLine)
    : TZelDatabaseError(heldSummary(held, outlivingLine)
                            + QStringLiteral("\n(строка скрипта %1)\nСообщение СУБД: %2").arg(line).arg(engine.Message()),
                        engine.SqlState(), engine.Codes()),
      m_held(std::move(held)), m_outlivingLine(outlivingLine), m_summary(heldSummary(m_held, outlivingLine))
{
}

bool ZelHeldByAnotherAttachment(const TZelDatabaseError &e)
{
    constexpr qint64 lockTimeout = 335544510; // a waiting transaction's lock time-out
    return e.IsLockConflict() || e.Codes().contains(lockTimeout);
}

bool ZelNeedsCommittedDefinitions(const TZelDatabaseError &e, const QStringList &pendingNames)
{
    static const qint64 unknownObject[] = {
        335544453, // object in use
        335544463, // generator not defined
        335544516, // exception not defined
        335544578, // column unknown
        335544580, // table unknown
        335544581, // procedure unknown
        335544586, // function unknown
        335544641, // domain not found
        336068822, // generator not found
        336397206, // table not found
        336397207, // view not found
    };
    bool unknown = false;
    for (const qint64 code : e.Codes())
        for (const qint64 known : unknownObject)
            unknown = unknown || code == known;
    if (!unknown)
        return false;
    // Only an object of the script's own uncommitted definitions: a name that is simply wrong
    // fails the script without committing anything.
    return mentions(e.Message(), pendingNames);
}

QList<TZelSqlScriptStatement> ZelSplitSqlScript(const QString &script)
{
    QList<TZelSqlScriptStatement> result;
    QString term = QStringLiteral(";");
    const int n = script.size();
    int line = 1;
    int start = 0;
    int startLine = 1;
    bool inStatement = false;
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto fail = [](const QString &what, int at) {
        throw TZelException(QStringLiteral("Script error at line %1: %2").arg(at).arg(what));
    };
    int i = 0;
    while (i < n) {
        const QChar c = script[i];
        if (!inStatement && !c.isSpace() && !(c == u'-' && i + 1 < n && script[i + 1] == u'-') &&
            !(c == u'/' && i + 1 < n && script[i + 1] == u'*')) {
            inStatement = true;
            start = i;
            startLine = line;
        }
        const int skipped = ZelSqlSkipQuoted(script, i);
        if (skipped != i) {
            bool terminated = true;
            ZelSqlSkipQuoted(script, i, &terminated);
            if (!terminated)
                fail(c == u'/' ? QStringLiteral("unterminated comment") : QStringLiteral("unterminated quoted text"),
                     line);
            line += int(QStringView(script).mid(i, skipped - i).count(u'\n'));
            i = skipped;
        } else if (c == u'\n') {
            ++line;
            ++i;
        } else if (inStatement && QStringView(script).mid(i).startsWith(term)) {
            const QString text = script.mid(start, i - start).trimmed();
            const QString code = codeOf(text);
            i += int(term.size());
            inStatement = false;
            const auto m = setTerm.match(code);
            if (m.hasMatch()) {
                term = m.captured(1);
                continue;
            }
            if (!code.isEmpty())
                result.append({text, startLine});
        } else {
            ++i;
        }
    }
    if (inStatement && !codeOf(script.mid(start)).isEmpty())
        fail(QStringLiteral("statement without its terminator \"%1\"").arg(term), startLine);
    return result;
}

void TZelSqlScript::ExecuteFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString()));
    Execute(QString::fromUtf8(f.readAll()));
}

void TZelSqlScript::Execute(const QString &script)
{
    const QList<TZelSqlScriptStatement> statements = ZelSplitSqlScript(script);
    static const QRegularExpression dataChange(
        QStringLiteral("^(INSERT|UPDATE|DELETE|MERGE|EXECUTE\\s+PROCEDURE|EXECUTE\\s+BLOCK|SELECT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ignored(QStringLiteral("^SET\\s+(AUTODDL|NAMES|SQL\\s+DIALECT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refused(QStringLiteral("^(CREATE|DROP)\\s+DATABASE\\b|^CONNECT\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    TZelDbOperation op(m_connection, TZelTransaction::Writing);
    op.Query().SetParamCheck(false);
    op.Transaction().SetLockTimeout(LockWait.TimeoutSeconds);
    // The engine makes a definition real only at the commit: definitions follow one another in
    // the open transaction, and a statement that uses a new object commits them first (one that
    // uses it unnamed, through a view or a procedure, fails and runs once more after the
    // commit). Nothing else commits before the end of the script.
    // The names of objects and columns defined since the last commit, upper-cased unless quoted.
    QStringList pendingNames;
    const auto run = [&op](const QString &text) {
        op.Query().SetSQL(text);
        try {
            op.Query().ExecSQL();
        } catch (...) {
            op.Query().SetSQL(QString());
            throw;
        }
        op.Query().SetSQL(QString()); // frees the statement before a definition commits
    };
    // The open transaction holds the statements from here on: a try another attachment defeats
    // rolls back and runs them again.
    qsizetype groupStart = 0;
    int failedTries = 0;
    // The line of the group's first statement whose effect outlives a rollback: such a group is
    // not run again.
    int outlivingLine = 0;
    const auto commit = [&](qsizetype next) {
        op.Commit();
        pendingNames.clear();
        groupStart = next;
        failedTries = 0;
        outlivingLine = 0;
    };
    const qsizetype count = statements.size();
    // One step past the statements: the commit at the script's end, retried like its own.
    for (qsizetype i = 0; i <= count; ++i) {
        const bool atEnd = i == count;
        const TZelSqlScriptStatement s = atEnd ? TZelSqlScriptStatement{} : statements.at(i);
        const QString code = codeOf(s.Text);
        const QString upper = code.toUpper();
        try {
            try {
                if (atEnd) {
                    commit(i);
                    break;
                }
                if (ZelQuitRequested())
                    throw TZelException(QStringLiteral("The script was stopped: the program is ending"));
                if (upper == QStringLiteral("COMMIT") || upper == QStringLiteral("COMMIT WORK")) {
                    commit(i + 1);
                } else if (upper == QStringLiteral("ROLLBACK") || upper == QStringLiteral("ROLLBACK WORK")) {
                    op.Transaction().Rollback();
                    pendingNames.clear();
                    groupStart = i + 1;
                    failedTries = 0;
                    outlivingLine = 0;
                } else if (ignored.match(code).hasMatch()) {
                    // the connection already fixes these
                } else if (refused.match(code).hasMatch()) {
                    throw TZelException(QStringLiteral("A script cannot open or create a database"));
                } else {
                    const bool definition = !dataChange.match(code).hasMatch();
                    const QStringList defined = definition ? definedNames(code) : QStringList();
                    // A statement that names a new object uses it: the engine would not see it, or
                    // see it only in part (a trigger that does not fire yet, a procedure's old body).
                    // So does a second definition of one object (a drop and its new creation).
                    if (definition ? !defined.isEmpty() && pendingNames.contains(defined.first())
                                   : mentions(code, pendingNames))
                        commit(i);
                    // Marked before it runs: one that fails may have stepped its sequence already.
                    const bool outlives = outlivesRollback(code, definition);
                    const auto runMarked = [&] {
                        if (outlives && outlivingLine == 0)
                            outlivingLine = s.Line;
                        run(s.Text);
                    };
                    try {
                        runMarked();
                    } catch (const TZelDatabaseError &e) {
                        if (ZelHeldByAnotherAttachment(e) || !ZelNeedsCommittedDefinitions(e, pendingNames))
                            throw;
                        commit(i);
                        runMarked();
                    }
                    pendingNames << defined;
                }
            } catch (const TZelDatabaseError &e) {
                if (!ZelHeldByAnotherAttachment(e))
                    throw;
                TZelSqlScriptWait wait = waitOf(e, failedTries + 1, LockWait.Tries);
                if (wait.Name.isEmpty())
                    wait.Table = changedTable(code);
                // Running the group again would do its lasting effect twice; a spent bound ends the
                // waiting. Either way what is not committed rolls back with the operation.
                if (outlivingLine != 0 || failedTries + 1 >= LockWait.Tries)
                    throw TZelScriptHeldError(e, wait, atEnd ? statements.value(count - 1).Line : s.Line,
                                              outlivingLine);
                ++failedTries;
                op.Transaction().Rollback();
                pendingNames.clear();
                if (OnWait)
                    OnWait(wait);
                i = groupStart - 1;
                continue;
            }
        } catch (const TZelScriptHeldError &) {
            throw;
        } catch (const TZelDatabaseError &e) {
            if (atEnd)
                throw;
            throw TZelDatabaseError(QStringLiteral("%1\n(script line %2)").arg(e.Message()).arg(s.Line), e.SqlState(),
                                    e.Codes());
        } catch (const TZelException &e) {
            throw TZelException(QStringLiteral("%1\n(script line %2)").arg(e.Message()).arg(s.Line));
        }
        if (OnProgress)
            OnProgress(int(i + 1), int(count));
    }
}

namespace {

// The journal: the highest UPDATES key before the script ran, then the package name.
constexpr qint64 kMaxJournalBytes = 4096;

void removePackageRows(TZelConnection *connection, qint64 keyBefore, const QString &packageName)
{
    const auto &u = ZelDB::UPDATES;
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(ZelSql("delete from %s where (%s > :UPD_UK) and (%s = 0) and (upper(%s) = upper(:UPD_ID))",
                             {u.Name, u.UPD_UK, u.UPD_USR, u.UPD_ID}));
    op.Query().ParamByName(QStringLiteral("UPD_UK")).SetAsLargeInt(keyBefore);
    op.Query().ParamByName(QStringLiteral("UPD_ID")).SetAsString(packageName);
    op.Query().ExecSQL();
    op.Commit();
}

} // namespace

void ZelRunPackageScript(TZelConnection *connection, const QString &script, const QString &packageName,
                         const QString &journalFile, const TZelSqlScriptLockWait &lockWait,
                         const std::function<void(const TZelSqlScriptWait &)> &onWait)
{
    const auto &u = ZelDB::UPDATES;
    qint64 keyBefore = 0;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(ZelSql("select max(%s) from %s", {u.UPD_UK, u.Name}));
        op.Query().Open();
        if (!op.Query().Eof() && !op.Query().Fields(0).IsNull())
            keyBefore = op.Query().Fields(0).AsLargeInt();
        op.Commit();
    }
    ZelWriteFileSafely(journalFile, QByteArray::number(keyBefore) + '\n' + packageName.toUtf8() + '\n');
    try {
        TZelSqlScript runner(connection);
        runner.LockWait = lockWait;
        runner.OnWait = onWait;
        runner.Execute(script);
    } catch (...) {
        try {
            removePackageRows(connection, keyBefore, packageName);
            QFile::remove(journalFile);
        } catch (const std::exception &e) {
            // The journal stays: the next run removes the record.
            qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        }
        throw;
    }
    QFile::remove(journalFile);
}

void ZelUndoUnfinishedPackage(TZelConnection *connection, const QString &journalFile)
{
    const QFileInfo info(journalFile);
    if (!info.exists())
        return;
    QByteArray journal;
    if (!ZelReadRegularFile(journalFile, kMaxJournalBytes, journal))
        throw TZelException(QStringLiteral("Не удалось прочитать файл \"%1\"").arg(journalFile));
    const QList<QByteArray> lines = journal.split('\n');
    bool ok = false;
    const qint64 keyBefore = lines.value(0).trimmed().toLongLong(&ok);
    const QString packageName = QString::fromUtf8(lines.value(1)).trimmed();
    // A journal that names no package undoes nothing.
    if (ok && !packageName.isEmpty())
        removePackageRows(connection, keyBefore, packageName);
    QFile::remove(journalFile);
}
