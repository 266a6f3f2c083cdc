/*
 * Carries a peer program's line-by-line talk with the test and opens its database attachment.
 */
#include "tests/support/db/ZelPeer.h"

#include "tests/support/db/ZelTestDatabase.h"

#include <cstdio>
#include <iostream>

void ZelPeerSay(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    // Output to a pipe is buffered in blocks; unflushed, the line would stay here while the test
    // waits.
    std::fflush(stdout);
}

std::string ZelPeerWaitForLine()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// simplified() turns line breaks into spaces, so a long engine message remains one answer.
QString ZelPeerOneLine(const std::exception &e) { return QString::fromUtf8(e.what()).simplified(); }

std::unique_ptr<TZelConnection> ZelPeerConnect(const QString &path, const QString &login)
{
    std::unique_ptr<TZelConnection> c = TZelTestDatabase::ConnectTo(path);
    if (!login.isEmpty()) {
        TZelDbOperation op(c.get(), TZelTransaction::Writing);
        // A login that matches no employee selects no row, so nothing is inserted.
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "select null, EMP_UK from EMPLOYEES where EMP_ID = :EMP_ID"));
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
        op.Query().ExecSQL();
        op.Commit();
    }
    return c;
}
