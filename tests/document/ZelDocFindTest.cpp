// Finding and replacing text in a document, and the find and replace commands of the control.
#include "ZelDocViewFixture.h"

#include "document/ZelDocFind.h"
#include "document/ZelDocFindForm.h"
#include "foundation/ZelResStrings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(DocFindText, ReplaceAllInFoldsCasePerCodePoint)
{
    struct Case
    {
        QString text, find, replace, result;
    };
    const Case cases[] = {
        {QStringLiteral("banana"), QStringLiteral("a"), QStringLiteral("aa"), QStringLiteral("baanaanaa")},
        {QStringLiteral("xxxx"), QStringLiteral("xx"), QString(), QString()},
        {QStringLiteral("AbAB"), QStringLiteral("ab"), QStringLiteral("-"), QStringLiteral("--")},
        // Full upper-casing would turn ß into SS and shift every later position by one.
        {QStringLiteral("straße x"), QStringLiteral("X"), QStringLiteral("y"), QStringLiteral("straße y")},
        {QStringLiteral("Straße Straße"), QStringLiteral("STRAßE"), QStringLiteral("Weg"), QStringLiteral("Weg Weg")},
        {QStringLiteral("ПриВет мир"), QStringLiteral("привет"), QStringLiteral("Здравствуй"),
         QStringLiteral("Здравствуй мир")},
        // Outside the Basic Multilingual Plane: Deseret small and capital letters.
        {QStringLiteral("a\U00010428b"), QStringLiteral("\U00010400"), QStringLiteral("c"), QStringLiteral("acb")},
        {QStringLiteral("abc"), QString(), QStringLiteral("z"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("q"), QStringLiteral("z"), QStringLiteral("abc")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelReplaceAllIn(c.text, c.find, c.replace), c.result) << c.text.toStdString();
    EXPECT_EQ(ZelFoldCase(QStringLiteral("straße")).size(), 6);
    EXPECT_EQ(ZelFoldCase(QStringLiteral("ёж\U00010428")), QStringLiteral("ЁЖ\U00010400"));
}

namespace {

// A document of one list record whose text field the cases fill line by line.
struct TOneTextField
{
    TOneTextField()
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
        doc.AddRecord(QStringLiteral("Op"));
        text = doc.FindField(doc.Records().last(), QStringLiteral("Text"));
    }
    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
    TZelVirtualField *text = nullptr;
};

} // namespace

TEST(DocFindText, AFieldMatchesItsWholeGroupTextFoldedPerCodePoint)
{
    TOneTextField one;
    TZelDocCore &doc = one.doc;
    TZelVirtualField *text = one.text;
    struct Case
    {
        QList<TZelVirtualLine> lines;
        QString needle;
        bool matchCase;
        bool found;
    };
    const QString deseretSmall = QStringLiteral("\U00010428");
    const Case cases[] = {
        {{{QStringLiteral("Straße"), true}}, QStringLiteral("STRAßE"), false, true},
        {{{QStringLiteral("Straße"), true}}, QStringLiteral("STRASSE"), false, false},
        {{{QStringLiteral("ёлка"), true}}, QStringLiteral("ЁЛ"), false, true},
        {{{QStringLiteral("λόγος"), true}}, QStringLiteral("ΓΟΣ"), false, true},
        {{{QStringLiteral("a") + deseretSmall + QStringLiteral("b"), true}}, QStringLiteral("\U00010400B"), false, true},
        {{{QStringLiteral("AbC"), true}}, QStringLiteral("abc"), true, false},
        {{{QStringLiteral("AbC"), true}}, QStringLiteral("AbC"), true, true},
        // Across a line break and across wrapped lines of the group.
        {{{QStringLiteral("one"), true}, {QStringLiteral("two"), true}}, QStringLiteral("E\r\nT"), false, true},
        {{{QStringLiteral("wrapped "), false}, {QStringLiteral("text"), true}}, QStringLiteral("ED TE"), false, true},
        // A surrogate pair parted between two stored lines folds as one character.
        {{{QStringLiteral("a") + deseretSmall.front(), false}, {deseretSmall.back() + QStringLiteral("b"), true}},
         QStringLiteral("A\U00010400B"), false, true},
        {{{QStringLiteral("abc"), true}}, QStringLiteral("abcd"), false, false},
        // Letters whose upper case is another's: the long s is an S, the dotless i an I, the
        // final sigma a sigma; the capital sharp s is not the small one's upper case.
        {{{QStringLiteral("Meſſe"), true}}, QStringLiteral("messe"), false, true},
        {{{QStringLiteral("ıi"), true}}, QStringLiteral("II"), false, true},
        {{{QStringLiteral("λόγος"), true}}, QStringLiteral("όγοσ"), false, true},
        {{{QStringLiteral("STRAẞE"), true}}, QStringLiteral("straße"), false, false},
        // The first places that begin like the needle are not the match; it ends the text.
        {{{QStringLiteral("aaabaab"), true}}, QStringLiteral("AAB"), false, true},
        {{{QStringLiteral("sSſ"), true}}, QStringLiteral("SSSs"), false, false},
        // A needle that begins with a pair, and a lone half of a pair in text and needle.
        {{{deseretSmall + deseretSmall, true}}, QStringLiteral("𐐀𐐨"), false, true},
        {{{QStringLiteral("a") + deseretSmall.front() + QStringLiteral("b"), true}}, QString(deseretSmall.front()) + QStringLiteral("B"), false, true},
    };
    for (const Case &c : cases) {
        // Spread over the group as a list text flows: one line a record.
        TZelVirtualField *f = text;
        text->Lines.clear();
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            if (i > 0) {
                if (!f->Next) {
                    TZelVirtualRecord *next = doc.NewRecord(text->Record->Section);
                    doc.LinkContinuation(next, f->Record);
                }
                f = f->Next;
            }
            f->Lines = {c.lines.at(i)};
        }
        for (f = f->Next; f; f = f->Next)
            f->Lines.clear();
        EXPECT_EQ(ZelFieldMatches(doc, text, c.needle, c.matchCase), c.found) << c.needle.toStdString();
        // The same as folding the whole text.
        const QString whole = doc.FieldText(text);
        EXPECT_EQ(c.matchCase ? whole.contains(c.needle) : ZelFoldCase(whole).contains(ZelFoldCase(c.needle)), c.found)
            << c.needle.toStdString();
    }
    // Records linked here and never placed on a page are freed with their group.
    for (TZelVirtualRecord *r = text->Record->Next; r;) {
        TZelVirtualRecord *next = r->Next;
        doc.FreeRecord(r);
        r = next;
    }
}

// Texts and needles drawn from letters whose case rules differ, pairs and their halves and line
// breaks, cut into lines anywhere: a field matches exactly when its folded whole text holds the
// folded needle.
TEST(DocFindText, MatchingEqualsFoldingTheWholeTextForMixedScripts)
{
    TOneTextField one;
    TZelDocCore &doc = one.doc;
    TZelVirtualField *text = one.text;
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("S"),
                                QStringLiteral("ſ"), QStringLiteral("ı"), QStringLiteral("i"), QStringLiteral("I"),
                                QStringLiteral("ß"), QStringLiteral("ẞ"), QStringLiteral("σ"), QStringLiteral("ς"),
                                QStringLiteral("Σ"), QStringLiteral("ё"), QStringLiteral("Ё"), QStringLiteral("µ"),
                                QStringLiteral("Μ"), QStringLiteral("𐐨"), QStringLiteral("𐐀"),
                                QString(QChar(0xD801)), QString(QChar(0xDC28)), QStringLiteral("\r\n"), QStringLiteral(" ")};
    quint32 seed = 12345;
    auto next = [&](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto draw = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += pieces[next(quint32(pieces.size()))];
        return s;
    };
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString whole = draw(1 + int(next(14)));
        // Lines cut at any unit, a pair's halves included; the stored breaks stay in the text.
        QList<TZelVirtualLine> lines;
        for (qsizetype at = 0; at < whole.size();) {
            const qsizetype n = 1 + next(quint32(whole.size() - at));
            lines.append({whole.mid(at, n), false});
            at += n;
        }
        text->Lines = lines;
        QString needle;
        if (next(2) == 0) {
            // Often a piece of the text itself, in other letter case.
            const qsizetype from = next(quint32(whole.size()));
            needle = whole.mid(from, 1 + next(quint32(whole.size() - from)));
            needle = next(2) ? needle.toUpper() : needle.toLower();
        } else {
            needle = draw(1 + int(next(3)));
        }
        const bool expected = ZelFoldCase(doc.FieldText(text)).contains(ZelFoldCase(needle));
        ASSERT_EQ(ZelFieldMatches(doc, text, needle, false), expected)
            << "text " << whole.toStdString() << " needle " << needle.toStdString();
        ASSERT_EQ(ZelFieldMatches(doc, text, needle, true), doc.FieldText(text).contains(needle));
        found += expected;
    }
    EXPECT_GT(found, 300);
    EXPECT_LT(found, 2700);
}

namespace {

class DocFind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.records({"Op", "Over", "Op"});
        w.doc->ReflowField(w.field(0, "Num"), QStringLiteral("AB"));
        w.doc->ReflowField(w.field(1, "Wide"), QStringLiteral("xaby"));
        w.doc->ReflowField(w.field(2, "Text"), QStringLiteral("abab"));
        w.doc->History().Clear();
        w.doc->ChangeModified(false);
    }
    TZelVirtualField *selected() const
    {
        return w.doc->SelectedFields.size() == 1 ? w.doc->SelectedFields.first() : nullptr;
    }
    // The find window answers with the text and the option, or is closed.
    void answerFind(const QString &text, bool secondOnly, bool confirm)
    {
        w.ui->onExec = [=, this](QDialog *dialog) {
            auto *form = qobject_cast<TZelDocFindForm *>(dialog);
            EXPECT_TRUE(form);
            if (!form)
                return 0;
            shownTexts << form->FindEdit()->text();
            shownOptions << form->SecondSectionBox()->isChecked();
            form->FindEdit()->setText(text);
            form->SecondSectionBox()->setChecked(secondOnly);
            if (form->ReplaceEdit()->isVisible() || form->ReplaceLayout())
                form->ReplaceEdit()->setText(replacement);
            (confirm ? form->ActionButton() : form->CloseButton())->click();
            return form->result();
        };
    }

    TZelDocWindow w;
    QString replacement;
    QStringList shownTexts;
    QList<bool> shownOptions;
};

} // namespace

TEST_F(DocFind, FindNextWalksTheMatchingFieldsOnceEach)
{
    w.doc->FindText = QStringLiteral("ab");
    w.doc->FindNext();
    EXPECT_EQ(selected(), w.field(0, "Num")) << "case is ignored";
    w.doc->FindNext();
    EXPECT_EQ(selected(), w.field(1, "Wide"));
    // Two occurrences in one field: found once, then the search goes on past it.
    w.doc->FindNext();
    EXPECT_EQ(selected(), w.field(2, "Text"));
    EXPECT_TRUE(w.ui->boxes.isEmpty());
    w.ui->answers = {QMessageBox::No};
    w.doc->FindNext();
    ASSERT_EQ(w.ui->boxes.size(), 1);
    EXPECT_EQ(w.ui->boxes[0].caption, QStringLiteral("Найти"));
    EXPECT_EQ(w.ui->boxes[0].text,
              QStringLiteral("Искомая строка \"ab\" не найдена!\r\nПродолжить поиск сначала?"));
}

// From every field of a document of several pages, with and without the header and footer
// parts, the search goes on to the field a plain walk over every field in order reaches.
TEST_F(DocFind, FindFromEveryFieldReachesWhatAWalkInOrderReaches)
{
    for (int i = 0; i < 90; ++i) {
        w.records({"Op"});
        if (i % 7 == 3)
            w.doc->ReflowField(w.doc->Records().last()->Fields.last(), QStringLiteral("xAby ") + QString::number(i));
    }
    w.doc->ReflowField(w.title(), QStringLiteral("ab title"));
    ASSERT_GT(w.doc->PageCount(), 2);
    const QString needle = QStringLiteral("ab");
    QList<QPair<TZelVirtualField *, int>> all; // every field with its part, in order
    for (const TZelVirtualPage *page : w.doc->Pages())
        for (int part = 0; part <= 2; ++part)
            for (const TZelVirtualRecord *record : page->Parts[part])
                for (TZelVirtualField *field : record->Fields)
                    all.append({field, part});
    int found = 0;
    for (bool bodyOnly : {true, false})
        for (qsizetype from = -1; from < all.size(); ++from) {
            TZelVirtualField *expected = nullptr;
            for (qsizetype i = from + 1; i < all.size() && !expected; ++i)
                if ((!bodyOnly || all[i].second == 1) && ZelFieldSearchable(all[i].first)
                    && ZelFieldMatches(*w.doc, all[i].first, needle, false))
                    expected = all[i].first;
            TZelVirtualField *start = from < 0 ? nullptr : all[from].first;
            ASSERT_EQ(ZelFindField(*w.doc, start, needle, false, bodyOnly), expected) << from << " " << bodyOnly;
            found += expected != nullptr;
        }
    EXPECT_GT(found, 100);
}

TEST_F(DocFind, TheNotFoundQuestionRestartsFromTheFirstPage)
{
    w.doc->ReflowField(w.title(), QStringLiteral("only here"));
    w.doc->FindText = QStringLiteral("ONLY");
    ASSERT_TRUE(w.doc->SecondSectionOnly);
    // Yes searches from the start again and, finding nothing in the body, asks again.
    w.ui->answers = {QMessageBox::Yes, QMessageBox::No};
    w.doc->FindNext();
    EXPECT_EQ(w.ui->boxes.size(), 2);
    EXPECT_TRUE(w.doc->SelectedFields.isEmpty());

    // Over the whole page the header's field is found.
    w.ui->boxes.clear();
    w.doc->SecondSectionOnly = false;
    w.doc->FindNext();
    EXPECT_EQ(selected(), w.title());
    EXPECT_TRUE(w.ui->boxes.isEmpty());
    // And from the last match on, after a Yes, the search starts at the first page again.
    w.ui->answers = {QMessageBox::Yes, QMessageBox::No};
    w.doc->FindNext();
    EXPECT_EQ(w.ui->boxes.size(), 1);
    EXPECT_EQ(selected(), w.title());
}

TEST_F(DocFind, FindSkipsFieldsThatAreHiddenOrNotEditable)
{
    w.records({"Calc"});
    w.doc->FindText = QStringLiteral("NR");
    w.ui->answers = {QMessageBox::No};
    w.doc->FindNext();
    EXPECT_TRUE(w.doc->SelectedFields.isEmpty());
    EXPECT_EQ(w.ui->boxes.size(), 1);
}

TEST_F(DocFind, FindFromAnOpenEditorCommitsItFirst)
{
    w.doc->EditField(w.field(1, "Narrow"));
    ASSERT_TRUE(w.doc->IsEditing());
    w.doc->Editor()->SetFieldText(QStringLiteral("typed ab"));
    w.doc->FindText = QStringLiteral("typed");
    w.doc->FindNext();
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(selected(), w.field(1, "Narrow"));
    EXPECT_EQ(w.doc->FieldText(w.field(1, "Narrow")), QStringLiteral("typed ab"));
}

TEST_F(DocFind, TheFindDialogSearchesAlsoAfterACancel)
{
    w.doc->FindText = QStringLiteral("xab");
    answerFind(QStringLiteral("ignored"), false, false);
    w.doc->ShowFindDialog();
    EXPECT_EQ(shownTexts, QStringList{QStringLiteral("xab")});
    EXPECT_EQ(shownOptions, QList<bool>{true});
    EXPECT_EQ(w.doc->FindText, QStringLiteral("xab"));
    EXPECT_TRUE(w.doc->SecondSectionOnly);
    EXPECT_EQ(selected(), w.field(1, "Wide"));

    answerFind(QStringLiteral("ABAB"), false, true);
    w.doc->ShowFindDialog();
    EXPECT_EQ(w.doc->FindText, QStringLiteral("ABAB"));
    EXPECT_FALSE(w.doc->SecondSectionOnly);
    EXPECT_EQ(selected(), w.field(2, "Text"));

    // An empty find text opens the dialog instead of searching.
    w.doc->FindText.clear();
    shownTexts.clear();
    answerFind(QString(), true, false);
    w.doc->FindNext();
    EXPECT_EQ(shownTexts.size(), 1);
}

TEST_F(DocFind, ReplaceAllIsOneUndoStepOverEveryAllowedField)
{
    w.doc->ReflowField(w.title(), QStringLiteral("ab title"));
    w.doc->History().Clear();
    w.doc->ChangeModified(false);
    const QByteArray before = DocSnapshot(*w.doc);

    // A replacement that finds nothing leaves no step and no mark.
    replacement = QStringLiteral("zz");
    answerFind(QStringLiteral("nothing"), true, true);
    w.doc->ShowReplaceDialog();
    EXPECT_EQ(w.doc->History().StepCount(), 0);
    EXPECT_FALSE(w.doc->Modified());

    replacement = QStringLiteral("Ц");
    answerFind(QStringLiteral("AB"), true, true);
    w.doc->ShowReplaceDialog();
    EXPECT_EQ(w.doc->FieldText(w.field(0, "Num")), QStringLiteral("Ц"));
    EXPECT_EQ(w.doc->FieldText(w.field(1, "Wide")), QStringLiteral("xЦy"));
    EXPECT_EQ(w.doc->FieldText(w.field(2, "Text")), QStringLiteral("ЦЦ\r\n"));
    EXPECT_EQ(w.doc->FieldText(w.title()), QStringLiteral("ab title")) << "the body only";
    EXPECT_TRUE(w.doc->Modified());
    ASSERT_EQ(w.doc->History().StepCount(), 1);
    EXPECT_EQ(w.doc->History().Step(0).size(), 3u) << "each field once";
    EXPECT_EQ(w.doc->FindText, QStringLiteral("AB"));
    EXPECT_EQ(w.doc->ReplaceText, QStringLiteral("Ц"));
    EXPECT_TRUE(w.doc->SecondSectionOnly) << "the replace option is not kept";
    w.doc->Undo();
    EXPECT_EQ(DocSnapshot(*w.doc), before);

    // Without the option the header is replaced too; a refused field is passed over.
    w.doc->OnRightField = [](TZelDocCore *, const QString &, const QString &field, QString &error) {
        if (field == QLatin1String("Wide"))
            error = QStringLiteral("no");
    };
    replacement = QString();
    answerFind(QStringLiteral("ab"), false, true);
    w.doc->ShowReplaceDialog();
    EXPECT_EQ(w.doc->FieldText(w.title()), QStringLiteral(" title"));
    EXPECT_EQ(w.doc->FieldText(w.field(1, "Wide")), QStringLiteral("xaby"));
    EXPECT_EQ(w.doc->FieldText(w.field(0, "Num")), QString());
    EXPECT_TRUE(w.ui->boxes.isEmpty());
}

TEST_F(DocFind, AFlowingListIsSearchedAndReplacedAsOneText)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("line %1").arg(i);
    w.doc->ReflowField(w.field(0, "Text"), lines.join(QStringLiteral("\r\n")));
    TZelVirtualRecord *head = w.record(0);
    ASSERT_TRUE(head->Next) << "the text must flow into a continuation";
    // The match lies in a continuation; the head is found.
    w.doc->FindText = QStringLiteral("LINE 11");
    w.doc->FindNext();
    EXPECT_EQ(selected(), w.field(0, "Text"));

    w.doc->History().Clear();
    replacement = QStringLiteral("row");
    answerFind(QStringLiteral("line"), true, true);
    w.doc->ShowReplaceDialog();
    const QString text = w.doc->FieldText(w.field(0, "Text"));
    EXPECT_FALSE(text.contains(QLatin1String("line")));
    EXPECT_TRUE(text.startsWith(QLatin1String("row 0\r\nrow 1\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("row 11")));
    EXPECT_EQ(w.doc->History().StepCount(), 1);
}
