// Undo and redo against thousands of random edits: every undo gives back exactly the document
// before its step, and every redo exactly the document after it.
#include "ZelDocFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Applies 1500 seeded random edits to a document, then walks its whole history back and forward,
// comparing a snapshot at each step. SetUp writes three pictures to disk, fills the document with
// eight records and empties the history. edit() makes one kind of change, draws its targets and
// values through the helpers, which share one generator, and leaves its name in a member for
// failure messages. The test stores one snapshot per history step, so the snapshot at index k is
// the document after k steps.
class DocHistoryRandom : public ::testing::TestWithParam<unsigned>
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
        for (int i = 0; i < 3; ++i) {
            // The pictures differ in size, 10 by 30, 27 by 23 and 44 by 16, so a swap changes more
            // than the path. Each file is closed by its destructor at the end of the round, so its
            // bytes are on disk before an edit names it.
            pictures << dir.filePath(QStringLiteral("p%1.png").arg(i));
            QFile file(pictures.last());
            file.open(QIODevice::WriteOnly);
            file.write(PngBytes(10 + 17 * i, 30 - 7 * i, QColor(40 * i, 90, 200)));
        }
        {
            // The index wraps over the four names, giving Op, Master, Op, Note twice over. The
            // block closes the batch before the history is cleared.
            TZelDocUpdateScope batch(doc);
            for (int i = 0; i < 8; ++i)
                doc.AddRecord(sectionNames.at(i % sectionNames.size()));
        }
        // From here the filled document is state 0, and no undo goes back past it.
        doc.History().Clear();
    }

    // Gives 0 to count - 1, so count must be at least 1; helpers whose list may be empty test it
    // first. One more or one fewer call shifts the edits that follow for the same seed.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    TZelVirtualRecord *anyRecord()
    {
        return doc.Records().isEmpty() ? nullptr : doc.Records().at(pick(int(doc.Records().size())));
    }
    // A body record of any group, continuation records included.
    TZelVirtualRecord *anyPlacedRecord()
    {
        // Gathered anew on each call, since edits add and drop records. The result is null when no
        // page holds a body record, which the callers test.
        QList<TZelVirtualRecord *> all;
        for (const TZelVirtualPage *page : doc.Pages())
            all << page->Parts[1];
        return all.isEmpty() ? nullptr : all.at(pick(int(all.size())));
    }
    TZelVirtualField *anyField()
    {
        // Takes in every part of a page, not just the body. Records with a Prev are skipped, so a
        // text running over three records is drawn through its first record only.
        QList<TZelVirtualField *> fields;
        for (const TZelVirtualPage *page : doc.Pages())
            for (const QList<TZelVirtualRecord *> &part : page->Parts)
                for (const TZelVirtualRecord *record : part)
                    if (!record->Prev)
                        fields << record->Fields;
        return fields.isEmpty() ? nullptr : fields.at(pick(int(fields.size())));
    }
    TZelVirtualSketch *anySketch()
    {
        return doc.Sketches().isEmpty() ? nullptr : doc.Sketches().at(pick(int(doc.Sketches().size())));
    }
    QString anyText()
    {
        static const QStringList words{QStringLiteral("фреза"), QStringLiteral("x"), QStringLiteral("long-word"),
                                       QStringLiteral("a b c"), QStringLiteral("\r\n"),
                                       QString::fromUcs4(U"\U0001F600", 1), QStringLiteral("0123456789abcdef")};
        QString text;
        // Up to 13 words; none at all gives the empty text. A space follows about one word in
        // three, so line breaks, surrogate pairs and long words also meet without a gap.
        for (int n = pick(14); n > 0; --n)
            text += words.at(pick(int(words.size()))) + (pick(3) == 0 ? QStringLiteral(" ") : QString());
        return text;
    }

    // One random edit, as the user makes them.
    void edit()
    {
        // Reflow holds three of the 20 numbers and adding a sketch two, so they come up in about
        // 15 and 10 edits of a hundred; 19 falls to the default.
        const int kind = pick(20);
        what = "edit kind " + std::to_string(kind);
        switch (kind) {
        case 0:
        case 1:
        case 2:
            doc.ReflowField(anyField(), anyText());
            break;
        case 3:
            // The bound is one more than the record count: with 8 records the index runs from 0 to
            // 8, the place past the last one.
            doc.InsertRecord(sectionNames.at(pick(int(sectionNames.size()))), pick(int(doc.Records().size()) + 1));
            break;
        case 4:
            if (doc.Records().size() > 2)
                doc.DeleteRecord(pick(int(doc.Records().size())));
            break;
        case 5: {
            TZelVirtualField *field = anyField();
            switch (pick(5)) {
            case 0: doc.SetFieldFontSize(field, 6 + pick(20)); break;
            case 1: doc.SetFieldFontStyle(field, TZelFontStyles::fromInt(pick(16))); break;
            case 2: doc.SetFieldFontName(field, pick(2) ? QStringLiteral("Arial") : QStringLiteral("DejaVu Sans")); break;
            case 3: doc.SetFieldAlign(field, TZelAlignment(pick(3))); break;
            default: doc.SetFieldFontColor(field, pick(0x1000000)); break;
            }
            break;
        }
        case 6:
            doc.SetFieldPicture(anyField(), pick(3) ? pictures.at(pick(3)) : QString(), {});
            break;
        case 7:
        case 8:
            if (TZelVirtualRecord *record = anyPlacedRecord())
                doc.AddSketch(record, pick(400), {}, pictures.at(pick(3)), pick(60));
            break;
        case 9:
            // The first and last values may be negative, down to -50 and -20; the two between
            // start at 5 and so are never zero.
            if (TZelVirtualSketch *sketch = anySketch())
                doc.SetSketchRect(sketch, pick(500) - 50, 5 + pick(200), 5 + pick(300), pick(90) - 20);
            break;
        case 10:
            if (TZelVirtualSketch *sketch = anySketch())
                if (TZelVirtualRecord *record = anyPlacedRecord())
                    doc.MoveSketch(record, sketch, pick(300), 5 + pick(100), 5 + pick(100), pick(40));
            break;
        case 11:
            if (TZelVirtualSketch *sketch = anySketch()) {
                // A sketch already at the end of the order has nowhere to go, which is one way an
                // edit comes to leave no step.
                switch (pick(4)) {
                case 0: doc.SendSketchBackward(sketch); break;
                case 1: doc.BringSketchForward(sketch); break;
                case 2: doc.SendSketchToBack(sketch); break;
                default: doc.BringSketchToFront(sketch); break;
                }
            }
            break;
        case 12:
            if (TZelVirtualSketch *sketch = anySketch()) {
                if (pick(2))
                    doc.SetSketchTransparent(sketch, !sketch->Transparent);
                else
                    doc.SetSketchTransparentColor(sketch, pick(0x1000000));
            }
            break;
        case 13:
            if (TZelVirtualSketch *sketch = anySketch())
                doc.ReplaceSketchPicture(sketch, pictures.at(pick(3)), {});
            break;
        case 14:
            if (TZelVirtualSketch *sketch = anySketch())
                doc.DeleteSketch(sketch);
            break;
        case 15: {
            // Several edits as one step.
            TZelDocUpdateScope batch(doc);
            // One to four edits. The scope closes when this case is left, before edit() returns,
            // so the caller sees a finished step.
            for (int n = 1 + pick(4); n > 0; --n)
                if (pick(2))
                    doc.ReflowField(anyField(), anyText());
                else
                    doc.AddRecord(QStringLiteral("Op"));
            break;
        }
        case 16: {
            // Delete what is selected: records, a sketch and a header or footer field.
            doc.ClearSelection();
            if (TZelVirtualRecord *record = anyPlacedRecord(); record && doc.Records().size() > 2)
                doc.SelectedRecords << record;
            if (TZelVirtualSketch *sketch = anySketch(); sketch && pick(2))
                doc.SelectedSketches << sketch;
            if (TZelVirtualField *field = anyField(); field && pick(2))
                doc.SelectedFields << field;
            doc.DeleteSelected();
            // The selection lists hold plain pointers; emptied here, they carry none to a deleted
            // object into the next edit.
            doc.ClearSelection();
            break;
        }
        case 17: {
            doc.ClearSelection();
            if (TZelVirtualField *field = anyField())
                doc.SelectedFields << field;
            doc.ClearFieldsByName();
            doc.ClearSelection();
            break;
        }
        case 18:
            doc.SetFieldLayout(anyField(), TZelLayout(pick(3)));
            break;
        default:
            if (pick(2))
                doc.LowerCaseField(anyField());
            else
                doc.UpperCaseField(anyField());
            break;
        }
    }

    // Members are destroyed in reverse order: the environment outlives the document, and blank,
    // whose address the document is given, has to stay declared before it.
    TZelDocTestEnv env;
    QTemporaryDir dir;
    QStringList pictures;
    TZelBlank blank;
    TZelDocCore doc;
    std::mt19937 random;
    std::string what;
    // A list section, a master with its extension, a stretching section.
    const QStringList sectionNames{QStringLiteral("Op"), QStringLiteral("Master"), QStringLiteral("Op"),
                                   QStringLiteral("Note")};
};

// The first line where two snapshots differ, for the failure message.
std::string firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> b = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return "line " + std::to_string(i) + ":\n  got  " + a.value(i).trimmed().toStdString() + "\n  want "
                   + b.value(i).trimmed().toStdString();
    return {};
}

// The step must exist in the history. The test asks for it right after undoing it, while it is
// still held for redo.
std::string actionsOf(const TZelDocHistory &history, int step)
{
    std::string text;
    for (const auto &action : history.Step(step))
        text += std::to_string(action->ActionType) + " ";
    return text;
}

} // namespace

TEST_P(DocHistoryRandom, UndoAndRedoGiveBackEveryStateExactly)
{
    random.seed(GetParam());
    std::vector<QByteArray> states{DocSnapshot(doc)};
    std::vector<std::string> kinds;
    // The empty entry belongs to the starting state, so entry k names the edit that led to state
    // k.
    std::vector<std::string> stepKinds{""};
    for (int i = 0; i < 1500; ++i) {
        edit();
        kinds.push_back(what);
        // An edit that changed nothing leaves no step.
        if (doc.History().StepCount() == int(states.size()))
        {
            // Before the edit there was one step fewer than states, so equal numbers mean one step
            // was added: 3 states and 2 steps become 3 steps, and a fourth snapshot is stored.
            states.push_back(DocSnapshot(doc));
            stepKinds.push_back(what);
        }
        else
            ASSERT_TRUE(DocSnapshot(doc) == states.back()) << firstDifference(DocSnapshot(doc), states.back()) << "edit " << i << " changed without a step: " << what;
        // Stops at the very edit that put steps and snapshots out of line, where the undo run
        // would only show a shifted state.
        ASSERT_EQ(doc.History().StepCount(), int(states.size()) - 1);
    }
    // The document stands at the last state, so with 4 states the undos must give 2, 1 and 0.
    // History step k leads from state k to k + 1, hence the two different indexes in the message.
    for (int step = int(states.size()) - 2; step >= 0; --step) {
        doc.Undo();
        ASSERT_TRUE(DocSnapshot(doc) == states.at(size_t(step)))
            << firstDifference(DocSnapshot(doc), states.at(size_t(step))) << "\nundo to state " << step << " of actions " << actionsOf(doc.History(), step) << " after " << stepKinds.at(size_t(step) + 1);
    }
    EXPECT_FALSE(doc.History().CanUndo());
    for (size_t step = 1; step < states.size(); ++step) {
        doc.Redo();
        ASSERT_TRUE(DocSnapshot(doc) == states.at(step))
            << firstDifference(DocSnapshot(doc), states.at(step)) << "\nredo to state " << step << " by " << stepKinds.at(step);
    }
    EXPECT_FALSE(doc.History().CanRedo());
}

// Each seed is a test of its own with a fresh fixture. A value added at the end leaves the indexes
// in the existing test names unchanged.
INSTANTIATE_TEST_SUITE_P(Seeds, DocHistoryRandom, ::testing::Values(1u, 2u, 3u, 20261219u));
