#pragma once
// A blank with an editable header field and a list of operations, so that a change of a document is stored and seen.
#include "document/ZelBlank.h"

inline QByteArray ZelHeaderBlankXml(const QString &id, int version)
{
    TZelBlank blank;
    {
        TZelUpdateScope batch(blank);
        blank.SetID(id);
        blank.SetCaption(QStringLiteral("Маршрутная карта"));
        blank.SetVersion(version);
        TZelSectionItem *head = blank.Sections().Add();
        head->SetName(QStringLiteral("Head"));
        head->SetMode(smDocHeader);
        head->SetFixedHeight(2000);
        head->SetHeight(2000);
        TZelFieldItem *name = head->Fields().Add();
        name->SetName(QStringLiteral("Name"));
        name->SetLeft(100);
        name->SetTop(200);
        name->SetWidth(8000);
        name->SetHeight(800);
        name->SetEditable(true);
        TZelSectionItem *op = blank.Sections().Add();
        op->SetName(QStringLiteral("Op"));
        op->SetMode(smPageBodyList);
        op->SetHeight(1000);
        TZelFieldItem *text = op->Fields().Add();
        text->SetName(QStringLiteral("Text"));
        text->SetLeft(100);
        text->SetTop(100);
        text->SetWidth(12000);
        text->SetHeight(800);
        text->SetEditable(true);
    }
    return blank.SaveToXml();
}

// The operation texts of a document, in record order.
template <class TDoc> QStringList ZelOperationTexts(TDoc &doc)
{
    QStringList texts;
    for (int i = 0; i < int(doc.Records().size()); ++i)
        if (doc.GetRecordSection(i) == QStringLiteral("Op"))
            texts << doc.GetRecordFieldValue(i, QStringLiteral("Text"));
    return texts;
}
