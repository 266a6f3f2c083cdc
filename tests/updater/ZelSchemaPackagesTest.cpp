// The update packages of database/updates bring a database of an earlier schema to the one the
// schema scripts make today. A database made from the scripts of 2026-12-19 (kept beside this
// test) gets every package of the tree applied in order, by the update utility as any package,
// and then holds the same tables, columns, keys, indexes, constraints, triggers, procedures,
// functions, sequences and exceptions as a database made fresh from today's scripts. A change
// of the schema scripts that comes without a package fails here.
#include "tests/updater/ZelUpdFixture.h"

#include "data/ZelDataPeer.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

const QString kEarlierSchema = QStringLiteral(ZEL_TEST_DATA_DIR "/schema-2026-12-19");
const QString kPackages = QStringLiteral(ZEL_DATABASE_DIR "/updates");

// Each package is a folder of database/updates named as its archive (without ".zip"), in the
// order of their names.
QStringList packageFolders()
{
    QStringList names = QDir(kPackages).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// A database made from the scripts of a folder, in the order the programs run them.
void makeDatabase(const QString &path, const QString &scriptsFolder)
{
    TZelConnection c;
    c.SetDatabaseName(path);
    c.SetUserName(TZelTestDatabase::UserName());
    c.CreateDatabase();
    for (const char *name : {"kernel.sql", "orva.sql"})
        TZelSqlScript(&c).ExecuteFile(QDir(scriptsFolder).filePath(QLatin1String(name)));
    c.Close();
}

// Line ends and trailing blanks are the only freedom a stored source has.
QString source(const QString &text)
{
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.remove(QRegularExpression(QStringLiteral("\\s+$")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\n"));
}

// What the schema holds, one line per fact; names the engine makes up (of domains, of NOT NULL
// constraints) are left out, what they stand for is kept.
std::set<QString> schemaOf(const QString &path)
{
    static const QString type = QStringLiteral(
        "f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SUB_TYPE, 0), f.RDB$FIELD_LENGTH, coalesce(f.RDB$FIELD_SCALE, 0), "
        "coalesce(f.RDB$FIELD_PRECISION, 0), coalesce(f.RDB$CHARACTER_LENGTH, 0), coalesce(f.RDB$CHARACTER_SET_ID, -1), "
        "coalesce(f.RDB$COLLATION_ID, -1), coalesce(f.RDB$NULL_FLAG, 0), coalesce(f.RDB$COMPUTED_SOURCE, ''), "
        "coalesce(f.RDB$DEFAULT_SOURCE, ''), iif(f.RDB$FIELD_NAME starting with 'RDB$', '', trim(f.RDB$FIELD_NAME))");
    const QList<QPair<QString, QString>> queries = {
        {QStringLiteral("table"),
         QStringLiteral("select trim(RDB$RELATION_NAME), coalesce(RDB$RELATION_TYPE, 0), coalesce(RDB$VIEW_SOURCE, '') "
                        "from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("column"),
         QStringLiteral("select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), rf.RDB$FIELD_POSITION, "
                        "coalesce(rf.RDB$NULL_FLAG, 0), coalesce(rf.RDB$DEFAULT_SOURCE, ''), coalesce(rf.RDB$COLLATION_ID, -1), ")
             + type
             + QStringLiteral(" from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                              "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                              "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("index"),
         QStringLiteral("select trim(RDB$INDEX_NAME), trim(RDB$RELATION_NAME), coalesce(RDB$UNIQUE_FLAG, 0), "
                        "coalesce(RDB$INDEX_TYPE, 0), coalesce(RDB$INDEX_INACTIVE, 0), coalesce(RDB$EXPRESSION_SOURCE, ''), "
                        "trim(coalesce(RDB$FOREIGN_KEY, '')), RDB$SEGMENT_COUNT from RDB$INDICES "
                        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("index segment"),
         QStringLiteral("select trim(s.RDB$INDEX_NAME), s.RDB$FIELD_POSITION, trim(s.RDB$FIELD_NAME) from RDB$INDEX_SEGMENTS s "
                        "join RDB$INDICES i on i.RDB$INDEX_NAME = s.RDB$INDEX_NAME where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("constraint"),
         QStringLiteral("select trim(c.RDB$CONSTRAINT_NAME), trim(c.RDB$CONSTRAINT_TYPE), trim(c.RDB$RELATION_NAME), "
                        "trim(coalesce(c.RDB$INDEX_NAME, '')), trim(coalesce(r.RDB$CONST_NAME_UQ, '')), "
                        "trim(coalesce(r.RDB$UPDATE_RULE, '')), trim(coalesce(r.RDB$DELETE_RULE, '')) "
                        "from RDB$RELATION_CONSTRAINTS c left join RDB$REF_CONSTRAINTS r "
                        "on r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME where c.RDB$CONSTRAINT_TYPE <> 'NOT NULL'")},
        {QStringLiteral("not null"),
         QStringLiteral("select trim(c.RDB$RELATION_NAME), trim(cc.RDB$TRIGGER_NAME) from RDB$RELATION_CONSTRAINTS c "
                        "join RDB$CHECK_CONSTRAINTS cc on cc.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                        "where c.RDB$CONSTRAINT_TYPE = 'NOT NULL'")},
        {QStringLiteral("check"),
         QStringLiteral("select trim(c.RDB$CONSTRAINT_NAME), t.RDB$TRIGGER_TYPE, t.RDB$TRIGGER_SOURCE from RDB$RELATION_CONSTRAINTS c "
                        "join RDB$CHECK_CONSTRAINTS cc on cc.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                        "join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME where c.RDB$CONSTRAINT_TYPE = 'CHECK'")},
        {QStringLiteral("trigger"),
         QStringLiteral("select trim(RDB$TRIGGER_NAME), trim(coalesce(RDB$RELATION_NAME, '')), RDB$TRIGGER_TYPE, "
                        "coalesce(RDB$TRIGGER_SEQUENCE, 0), coalesce(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE "
                        "from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("procedure"),
         QStringLiteral("select trim(RDB$PROCEDURE_NAME), coalesce(RDB$PROCEDURE_TYPE, 0), RDB$PROCEDURE_SOURCE "
                        "from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("procedure parameter"),
         QStringLiteral("select trim(p.RDB$PROCEDURE_NAME), trim(p.RDB$PARAMETER_NAME), p.RDB$PARAMETER_TYPE, "
                        "p.RDB$PARAMETER_NUMBER, coalesce(p.RDB$NULL_FLAG, 0), coalesce(p.RDB$DEFAULT_SOURCE, ''), ")
             + type
             + QStringLiteral(" from RDB$PROCEDURE_PARAMETERS p join RDB$FIELDS f on f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
                              "where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("function"),
         QStringLiteral("select trim(RDB$FUNCTION_NAME), coalesce(RDB$RETURN_ARGUMENT, 0), coalesce(RDB$DETERMINISTIC_FLAG, 0), "
                        "RDB$FUNCTION_SOURCE from RDB$FUNCTIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("function argument"),
         QStringLiteral("select trim(a.RDB$FUNCTION_NAME), trim(coalesce(a.RDB$ARGUMENT_NAME, '')), a.RDB$ARGUMENT_POSITION, "
                        "coalesce(a.RDB$NULL_FLAG, 0), coalesce(a.RDB$DEFAULT_SOURCE, ''), ")
             + type
             + QStringLiteral(" from RDB$FUNCTION_ARGUMENTS a join RDB$FIELDS f on f.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
                              "where coalesce(a.RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("sequence"),
         QStringLiteral("select trim(RDB$GENERATOR_NAME), coalesce(RDB$INITIAL_VALUE, 0), coalesce(RDB$GENERATOR_INCREMENT, 1) "
                        "from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("exception"),
         QStringLiteral("select trim(RDB$EXCEPTION_NAME), RDB$MESSAGE from RDB$EXCEPTIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
        {QStringLiteral("package"),
         QStringLiteral("select trim(RDB$PACKAGE_NAME), coalesce(RDB$PACKAGE_HEADER_SOURCE, ''), coalesce(RDB$PACKAGE_BODY_SOURCE, '') "
                        "from RDB$PACKAGES where coalesce(RDB$SYSTEM_FLAG, 0) = 0")},
    };
    auto connection = TZelTestDatabase::ConnectTo(path);
    TZelDbOperation op(connection.get(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    std::set<QString> facts;
    for (const auto &[kind, sql] : queries) {
        q.SetSQL(sql);
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i)
                values << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : source(q.Fields(i).AsString()));
            facts.insert(kind + QStringLiteral(": ") + values.join(QStringLiteral(" | ")));
        }
        q.Close();
    }
    op.Commit();
    return facts;
}

QString onlyIn(const std::set<QString> &a, const std::set<QString> &b)
{
    QStringList lines;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lines));
    return lines.join(QStringLiteral("\n"));
}

class SchemaPackages : public ZelUpdTest
{
protected:
    // The program folder's database, made from the earlier scripts, with a little of what a
    // working database holds.
    void MakeEarlierDatabase()
    {
        QFile::remove(databaseFile());
        makeDatabase(databaseFile(), kEarlierSchema);
        RunSql(QStringLiteral(
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('СТАНОК', 'Станок', 1);\n"
            "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) VALUES (NULL, 'СТАНОК', '16К20', 'Токарный');\n"
            "INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('Ц1', 'Цех');\n"
            "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('Ц1', 'У1', 'Участок');\n"
            "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID) VALUES (NULL, 'Ц1', 'У1', 'РЦ');\n"
            "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK) SELECT NULL, WCR_UK, OBJ_UK FROM WORKCENTER, OBJ;\n"
            "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK) SELECT NULL, WCR_UK, OBJ_UK FROM WORKCENTER, OBJ;\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
            "INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (NULL, 'ТП', 'ТП-1', 'Процесс');\n"
            // Two copies that saved at the same moment under the earlier program took one number.
            "INSERT INTO DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION) SELECT NULL, DOC_UK, 0, 0 FROM DOC;\n"
            "INSERT INTO DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION) SELECT NULL, DOC_UK, 0, 1 FROM DOC;\n"
            "INSERT INTO DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION) SELECT NULL, DOC_UK, 0, 1 FROM DOC;\n"
            "UPDATE DOC SET LAST_REVISION = 1;\n"
            "COMMIT;\n"));
    }
    // Every package of the tree as the update utility gets it: signed archives beside the
    // description, which lists them in order.
    QStringList PublishPackages()
    {
        QStringList names;
        for (const QString &folder : packageFolders()) {
            QList<TZelTestZipEntry> entries;
            QDirIterator it(QDir(kPackages).filePath(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                entries.append({QDir(QDir(kPackages).filePath(folder)).relativeFilePath(file).toUtf8(), ZelReadTestFile(file)});
            }
            const QString name = folder + QStringLiteral(".zip");
            ZelWriteTestZip(path("Repository/" + name), entries);
            ZelSignUpdateArchive(path("Repository/" + name), secret);
            names << name;
        }
        WriteList((names.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return names;
    }
};

} // namespace

TEST_F(SchemaPackages, TheTreesPackagesBringTheEarlierSchemaToTodays)
{
    const QStringList packages = packageFolders();
    ASSERT_FALSE(packages.isEmpty());
    for (const QString &name : packages)
        EXPECT_TRUE(QFileInfo(QDir(kPackages).filePath(name + QStringLiteral("/upd.sql"))).isFile()) << name.toStdString();
    const std::set<QString> today = schemaOf(db->Path());
    MakeEarlierDatabase();
    ASSERT_NE(schemaOf(databaseFile()), today);

    const QStringList published = PublishPackages();
    Run();
    EXPECT_FALSE(statuses.join('|').contains(QString::fromUtf8(" - ошибка установки!"))) << statuses.join('|').toStdString();
    EXPECT_EQ(Recorded(), published);
    const std::set<QString> updated = schemaOf(databaseFile());
    EXPECT_TRUE(onlyIn(updated, today).isEmpty()) << "only after the packages:\n" << onlyIn(updated, today).toStdString();
    EXPECT_TRUE(onlyIn(today, updated).isEmpty()) << "only in a database made today:\n" << onlyIn(today, updated).toStdString();

    // What the database held is kept: the placements have their keys, one revision number is
    // given once and the document goes on from the newest.
    auto connection = TZelTestDatabase::ConnectTo(databaseFile());
    EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select count(distinct EQP_UK) from EQUIPMENT")), 2);
    EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select count(distinct REVISION) from DOC_FILES")), 3);
    EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select LAST_REVISION from DOC")), 2);
    connection.reset();

    // Safe to run again: every package once more over the updated database changes nothing.
    RunSql(QStringLiteral("DELETE FROM UPDATES;\nCOMMIT;\n"));
    statuses.clear();
    Run();
    EXPECT_FALSE(statuses.join('|').contains(QString::fromUtf8(" - ошибка установки!"))) << statuses.join('|').toStdString();
    EXPECT_EQ(Recorded(), published);
    const std::set<QString> again = schemaOf(databaseFile());
    EXPECT_TRUE(onlyIn(again, today).isEmpty()) << "only after the second run:\n" << onlyIn(again, today).toStdString();
    EXPECT_TRUE(onlyIn(today, again).isEmpty()) << "missing after the second run:\n" << onlyIn(today, again).toStdString();
}

// The database of the earlier scripts cleaned up after dead copies when anyone connected, and
// that connection waited on a lock row another transaction held. Once updated, a program
// connects at once beside such a row.
TEST_F(SchemaPackages, AfterThePackagesNoConnectionWaitsOnAHeldDeadLockRow)
{
    MakeEarlierDatabase();
    PublishPackages();
    Run();
    ASSERT_FALSE(statuses.join('|').contains(QString::fromUtf8(" - ошибка установки!"))) << statuses.join('|').toStdString();
    auto other = TZelTestDatabase::ConnectTo(databaseFile()); // attached before the copy is gone
    // The lock row of a copy that is gone: its attachment id names no attachment.
    RunSql(QStringLiteral("INSERT INTO DOC_EDIT (DOC_UK) SELECT DOC_UK FROM DOC;\nCOMMIT;\n"
                          "UPDATE DOC_EDIT SET MON_ATTACH = MON_ATTACH + 1000000;\nCOMMIT;\n"));
    {
        TZelDbOperation hold(other.get(), TZelTransaction::Writing);
        hold.Query().SetSQL(QStringLiteral("update DOC_EDIT set DT_LOCK = DT_LOCK"));
        hold.Query().ExecSQL();
        ASSERT_EQ(hold.Query().RowsAffected(), 1);
        // Bounded only so that a fault fails the test instead of hanging it.
        TZelDataPeer next(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("post"), databaseFile(), QStringLiteral("NEXT")});
        EXPECT_EQ(next.ReadLine(30000), QStringLiteral("DONE"));
        // The copy ends by itself: killed while it detaches, it could leave the shared lock
        // table locked, and every attachment to the file would wait on it for good.
        EXPECT_TRUE(next.Finish());
        hold.Transaction().Rollback();
    }
}
