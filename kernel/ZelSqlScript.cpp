#include "kernel/ZelSqlScript.h"

#include "kernel/ZelConnect.h"

#include <QFile>
#include <QRegularExpression>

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

} // namespace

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
    int done = 0;
    for (const TZelSqlScriptStatement &s : statements) {
        const QString code = codeOf(s.Text);
        const QString upper = code.toUpper();
        try {
            if (upper == QStringLiteral("COMMIT") || upper == QStringLiteral("COMMIT WORK")) {
                op.Commit();
            } else if (upper == QStringLiteral("ROLLBACK") || upper == QStringLiteral("ROLLBACK WORK")) {
                op.Transaction().Rollback();
            } else if (ignored.match(code).hasMatch()) {
                // the connection already fixes these
            } else if (refused.match(code).hasMatch()) {
                throw TZelException(QStringLiteral("A script cannot open or create a database"));
            } else {
                op.Query().SetSQL(s.Text);
                op.Query().ExecSQL();
                op.Query().SetSQL(QString()); // frees the statement before a definition commits
                if (!dataChange.match(code).hasMatch())
                    op.Commit();
            }
        } catch (const TZelDatabaseError &e) {
            throw TZelDatabaseError(QStringLiteral("%1\n(script line %2)").arg(e.Message()).arg(s.Line), e.SqlState(),
                                    e.Codes());
        } catch (const TZelException &e) {
            throw TZelException(QStringLiteral("%1\n(script line %2)").arg(e.Message()).arg(s.Line));
        }
        ++done;
        if (OnProgress)
            OnProgress(done, int(statements.size()));
    }
    op.Commit();
}
