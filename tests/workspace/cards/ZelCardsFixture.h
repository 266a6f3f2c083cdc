/*
 * Seeds the database, loads the data layer over it and gives card tests short ways to create
 * documents, count locks and read what was shown or logged. The order in SetUp carries the rest:
 * plain rows, then the blank, then the links to it, and the load last. Helpers that go through
 * root work only after that load. A second connection, opened on demand, lets a test act as
 * another user on the same database file.
 */
#pragma once
// The product kernel on a fresh database with ivanov logged in, the data layer loaded, and a
// main window holding the commands the test allows. Types: objects ДЕТ (edit, status) and ЧУЖ
// (view); documents ТП and ВЕД in the category "Технология" with DOC_A (automatic designations
// "А-n", checked by the sample plug-in) and КК of "Контроль" between them, and ЧЖ (view only). A second attachment
// plays petrov.
#include "workspace/ZelWorkspaceDataFixture.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelLogFrm.h"
#include "plugins/ZelOrvaPlugins.h"

#include <QPlainTextEdit>

class TZelCardsTest : public TZelWorkspaceDataTest
{
protected:
    void SetUp() override
    {
        TZelWorkspaceDataTest::SetUp();
        // The script runs top to bottom, so parents come before the rows that name them. The role
        // is given to whoever is in EMPLOYEES at that point, which is why petrov is inserted
        // first. Rights differ by type: ТП and DOC_A may be edited and change status, КК and ВЕД
        // only edited, ЧЖ only viewed. Restarting SEQ_DOC at 1000 keeps the numbers below it out
        // of what the sequence hands out.
        Run("INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ТЕХ', 'Технолог');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ТЕХ' FROM EMPLOYEES;\n"
            "INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME, ORDER_) VALUES (5, 'Технология', 1);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK) VALUES ('ТП', 'Техпроцесс', 1, 5);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, AUTO_ID, DT_PREFIX) VALUES ('DOC_A', 'Акт', 2, 1, 'А-');\n"
            "INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME, ORDER_) VALUES (6, 'Контроль', 2);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK) VALUES ('КК', 'Карта контроля', 3, 6);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK, CAN_CANCELLED, CAN_ACTIVATED) VALUES ('ВЕД', 'Ведомость', 4, 5, 0, 0);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK) VALUES ('ЧЖ', 'Чертёж', 5, 5);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('КК', 'ТЕХ', 1, 1);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('ДЕТ', 'Деталь', 1);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('ЧУЖ', 'Чужое', 2);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT, RIGHT_CH_STATUS) VALUES ('ТП', 'ТЕХ', 1, 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT, RIGHT_CH_STATUS) VALUES ('DOC_A', 'ТЕХ', 1, 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ВЕД', 'ТЕХ', 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧЖ', 'ТЕХ', 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT, RIGHT_CH_STATUS) VALUES ('ДЕТ', 'ТЕХ', 1, 1, 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧУЖ', 'ТЕХ', 1);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, IS_USED, IS_DEFAULT) VALUES ('КГ', 'Килограмм', 1, 0);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, IS_USED, IS_DEFAULT) VALUES ('ШТ', 'Штука', 1, 0);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (3, 'Изготовление', 1);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (4, 'Покупка', 2);\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME) VALUES ('25', 'Изделия металлические');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('25.1', 'Конструкции', '25');\n"
            "ALTER SEQUENCE SEQ_DOC RESTART WITH 1000;\n");
        // The blank is built in memory and goes through its XML form, which FromXml turns into
        // what StoreBlank accepts.
        TZelBlank blank;
        blank.SetID(QStringLiteral("МК-1"));
        blank.SetCaption(QStringLiteral("Маршрутная карта"));
        blank.SetVersion(1);
        TZelDBBlank(Conn()).StoreBlank(TZelDBBlank::FromXml(blank.SaveToXml()));
        // These links name МК-1, so they follow the storing of the blank. ТП, DOC_A and ВЕД get it
        // as their default; КК and ЧЖ are left without a blank.
        Run("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'МК-1', 1, 1);\n"
            "INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('DOC_A', 'МК-1', 1, 1);\n"
            "INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ВЕД', 'МК-1', 1, 1);\n");
        // Comes last so that the login and LoadAll find the complete set of rows.
        LoadData();
    }
    void TearDown() override
    {
        // The window goes first, then petrov's connection, both before the base class takes down
        // the data layer and the database. The base resets main again, which does nothing on an
        // empty pointer.
        main.reset();
        second.reset();
        TZelWorkspaceDataTest::TearDown();
    }
    // petrov's attachment with his login row.
    TZelConnection &Second()
    {
        // Connects on the first call only; later calls return the same attachment and add no
        // second login row.
        if (!second) {
            second = TZelTestDatabase::ConnectTo(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
            TZelDbOperation op(second.get(), TZelTransaction::Writing);
            op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                             "select null, EMP_UK from EMPLOYEES where EMP_ID = 'petrov'"));
            op.Query().ExecSQL();
            // The row must be committed before the other connection can see it.
            op.Commit();
        }
        return *second;
    }
    // Both shortcuts go through root, which is null until LoadData has run.
    TZelDBDocument &Docs() const { return *root->DB()->Document(); }
    TZelDBObject &Objs() const { return *root->DB()->Object(); }
    // A document with its first revision 0.0; a key may be forced for the sample plug-in.
    qint64 NewDocument(const QString &typeId, const QString &id, qint64 *file = nullptr, qint64 forcedKey = 0)
    {
        // Zero means that AddDocument creates the document and supplies its key. Any other value
        // is inserted directly under that key, with a fixed name.
        qint64 key = forcedKey;
        if (key)
            Run(QStringLiteral("INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (%1, '%2', '%3', 'Документ');\n")
                    .arg(key)
                    .arg(typeId, id)
                    .toUtf8()
                    .constData());
        else
            key = Docs().AddDocument(id, typeId, QStringLiteral("Документ ") + id);
        TZelDocCore doc;
        // EXPECT is used because ASSERT macros can't stand in a function that returns a value.
        // After a failure the helper goes on and still returns the key.
        EXPECT_TRUE(Docs().LoadDocument(typeId, doc, 0));
        qint64 f = 0;
        EXPECT_TRUE(Docs().SaveRevision(f, doc, QStringLiteral("По умолчанию"), key));
        // The revision's key is handed out only when the caller passed a place for it.
        if (file)
            *file = f;
        return key;
    }
    int LockRows(const char *table, qint64 key) const
    {
        // The table decides the key column: DOC_EDIT and DOC_OPEN are counted by DOC_UK, every
        // other name by OBJ_UK. For DOC_EDIT and key 7 the condition reads DOC_UK = 7.
        const QString column = QLatin1String(table) == QLatin1String("DOC_EDIT") || QLatin1String(table) == QLatin1String("DOC_OPEN")
                                   ? QStringLiteral("DOC_UK")
                                   : QStringLiteral("OBJ_UK");
        return Count(QStringLiteral("select count(*) from %1 where %2 = %3").arg(QLatin1String(table), column).arg(key));
    }
    QStringList Boxes()
    {
        QStringList texts;
        for (const TZelShownBox &box : ui->boxes)
            texts << box.text;
        return texts;
    }
    QStringList PluginLog() const
    {
        const QString text = kernel->LogForm()->TextArea()->toPlainText();
        // Splitting an empty text would give a list with one empty string, so an empty log is
        // turned into an empty list; a log of two lines gives two entries.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // The sample plug-in with its document hooks for DOC_A.
    void LoadSamplePlugin()
    {
        // Both hooks must be in place before LoadLibraries, which relies on them to start a
        // library and find its procedures.
        kernel->Hooks.InitLibrary = ZelOrvaInitLibrary;
        kernel->Hooks.FindProcs = ZelOrvaFindPluginProcs;
        QDir(dir.path()).mkpath(QStringLiteral("Bin"));
        // Puts the plug-in in the Bin folder of the temporary program folder under a name of its
        // own. A failed copy ends this helper but not the calling test.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_SAMPLE_PLUGINS_DIR "/sample1.so"), dir.filePath(QStringLiteral("Bin/a.so"))));
        kernel->LoadLibraries();
        kernel->LogForm()->show();
    }

    // Null until Second is first called, so tests with one user open no extra attachment.
    std::unique_ptr<TZelConnection> second;
};
