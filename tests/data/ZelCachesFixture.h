/*
 * Sets up a kernel on a test database, fills the reference tables with rows and logs in, leaving
 * the registry unbuilt. SetUp writes everything first, and the data is read into memory only when
 * a test calls Loaded. Rows a test wants the registry to see must therefore be written before that
 * call. The registry is released before the kernel beneath it is torn down. The rows are picked
 * for their awkward cases, such as an id shared by an object type and a document type, a repeated
 * attribute value and a child without a parent.
 */
#pragma once
// The reference caches' fixture: a kernel on a fresh database with types, attributes, units,
// purchasing kinds and classifier codes, and the registry that loads them.
#include "ZelDataFixture.h"

#include "data/ZelOrvaAttrs.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaRefOKEI.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaTypes.h"

#include <QBuffer>
#include <QImage>

// The picture is all red except one blue pixel at (5,5), so a test can tell that real pixels came
// back and not just a plain fill. PNG is lossless, so both colours survive encoding exactly.
inline QByteArray iconPng()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(5, 5, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Caches : public TZelDataKernelTest
{
protected:
    // The base fixture runs first because the script already selects the employee 'ivanov'. If
    // that row were absent, the two EMPLOYEES_ROLES inserts would add nothing and raise no error,
    // and the rights rows would then belong to nobody.
    void SetUp() override
    {
        TZelDataKernelTest::SetUp();
        // Order matters: roles, types and attributes come before the rows that name them. For the
        // object type PART one role grants view and the other edit and print, so the union is
        // view, edit and print. ДЕТ has rights only through the role the employee lacks, and
        // БЕЗПРАВ has no rights row. X.1 names a parent X that has no row.
        Run("INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ТЕХ', 'Технолог');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('КОНТР', 'Контролёр');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ЧУЖАЯ', 'Не его');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ТЕХ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'КОНТР' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            // Object types in ORDER_ order: ДЕТ before PART; the same id as a document type.
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('PART', 'Деталь', 2);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_, CAN_CANCELLED) VALUES ('ДЕТ', 'Сборка', 1, 0);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('БЕЗПРАВ', 'Без прав', 3);\n"
            "INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME) VALUES (7, 'Технология');\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK, AUTO_ID, CAN_ACTIVATED, IS_MULTIACTIVE) "
            "VALUES ('PART', 'Чертёж детали', 1, 7, 1, 0, 1);\n"
            // Rights: each role grants some; the employee holds the union. ЧУЖАЯ is not his.
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('PART', 'ТЕХ', 1, 0);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_EDIT, RIGHT_PRINT) VALUES ('PART', 'КОНТР', 1, 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_CH_STATUS) VALUES ('ДЕТ', 'ЧУЖАЯ', 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EXPORT, RIGHT_CH_STATUS) VALUES ('PART', 'ТЕХ', 1, 1, 1);\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('МАТ', 'Материал');\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('ВЕС', 'Масса');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 2, 'Сталь 45');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 1, '');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 3, 'Сталь 45');\n"
            "INSERT INTO OBJ_TYPES_ATTRS (OT_ID, ATTR_ID) VALUES ('PART', 'МАТ');\n"
            "INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('PART', 'МАТ', 'ТЕХ');\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('М', 'Метр', 6, 1, 0);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('ШТ', 'Штука', 796, 1, 1);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('КГ', 'Килограмм', 166, 1, 0);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('л', 'Литр', 112, 0, 0);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (2, 'Покупное', 2);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (0, 'Своё', 1);\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME) VALUES ('B', 'Корень Б');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME) VALUES ('A', 'Корень А');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('A.1', 'Дочь А', 'A');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('A.1.Ж', 'Внучка', 'A.1');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('X.1', 'Сирота', 'X');\n");
        // The icon is binary, so it is bound as a parameter and cannot be part of the text script
        // above.
        SetBlob(QStringLiteral("update OBJ_TYPES set OT_ICON = :OT_ICON where OT_ID = 'PART'"), "OT_ICON", iconPng());
        Login();
    }
    void TearDown() override
    {
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    // Each call builds a new registry and then destroys the previous one, so a reference kept from
    // an earlier call dangles.
    TZelOrva &Loaded()
    {
        root = std::make_unique<TZelOrva>();
        root->LoadAll();
        return *root;
    }
    // Null until Loaded runs. TearDown resets it, which does no harm when a test never loaded
    // anything.
    std::unique_ptr<TZelOrva> root;
};
