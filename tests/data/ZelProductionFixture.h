/*
 * Prepares the database rows and statement objects that production tests share. The base SetUp
 * runs first, because the seeding needs Db and the statement objects need Conn. Tests then act
 * through Wcr and Dep, and can read the stored result back with Text and Row.
 */
#pragma once
// The production statements' fixture: a department with a section, work-centre keys above 2^32
// and an object to place as equipment.
#include "data/ZelDBDepartment.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBWorkcenter.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

class ProductionDb : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // The sequence starts at 6000000000, above 4294967296, so a key squeezed into 32 bits
        // would differ visibly. COMMIT makes the rows visible to the transactions opened later.
        Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('СТАНОК', 'Станок', 1);\n"
                               "INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('ЦЕХ1', 'Механический цех');\n"
                               "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('ЦЕХ1', 'УЧ1', 'Токарный участок');\n"
                               "ALTER SEQUENCE SEQ_WORKCENTER RESTART WITH 6000000000;\n"
                               "COMMIT;\n"));
        Wcr = std::make_unique<TZelDBWorkcenter>(Conn.get());
        Dep = std::make_unique<TZelDBDepartment>(Conn.get());
        Machine = TZelDBObject(Conn.get()).AddObject(QStringLiteral("СТАНОК"), QStringLiteral("16К20"),
                                                     QStringLiteral("Токарный станок"), QStringLiteral("ШТ"), 0, QString());
    }
    void TearDown() override
    {
        // Released before the base TearDown, as both were given the raw Conn pointer. Left to the
        // destructor, they would outlive that call.
        Wcr.reset();
        Dep.reset();
        TZelDbTest::TearDown();
    }
    QString Text(const QString &sql) const
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        QStringList rows;
        for (; !op.Query().Eof(); op.Query().Next())
            rows << (op.Query().Fields(0).IsNull() ? QStringLiteral("<null>") : op.Query().Fields(0).AsString());
        return rows.join(QLatin1Char(','));
    }
    // The row key of the placement with that number.
    qint64 Row(const QString &invNo) const
    {
        // toLongLong gives 0 for text that is not one number, so 0 comes back when no row matches,
        // and also when several do, as in "5,6".
        return Text(QStringLiteral("select EQP_UK from EQUIPMENT where INV_NO = '%1'").arg(invNo)).toLongLong();
    }

    std::unique_ptr<TZelDBWorkcenter> Wcr;
    std::unique_ptr<TZelDBDepartment> Dep;
    qint64 Machine = 0;
};

