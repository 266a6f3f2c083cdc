// Storing a blank file of about 5 MB from the blanks window's path: read by the program's
// reader, written in its own form and stored with the id, version and hash it derived.
#include "data/ZelDBBlank.h"
#include "document/ZelBlank.h"

#include "ZelBenchDatabase.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TZelConnection *g_connection = nullptr;
QTemporaryDir *g_files = nullptr;
QString g_fileName;
QByteArray g_programForm;

// About 5 MB of fields with two lines of text each, written with CR LF line ends by another tool.
QByteArray blankOf(int fieldsPerSection)
{
    TZelBlank blank;
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("БОЛЬШОЙ"));
    blank.SetCaption(QStringLiteral("Бланк в пять мегабайт"));
    blank.SetVersion(3);
    for (int s = 0; s < 40; ++s) {
        TZelSectionItem *section = blank.Sections().Add();
        section->SetName(QStringLiteral("Раздел%1").arg(s));
        for (int f = 0; f < fieldsPerSection; ++f) {
            TZelFieldItem *field = section->Fields().Add();
            field->SetName(QStringLiteral("Поле%1_%2").arg(s).arg(f));
            field->SetLeft(f * 10);
            field->SetTop(s * 10);
            field->SetLines({QStringLiteral("Строка %1 раздела %2").arg(f).arg(s), QStringLiteral("вторая строка поля")});
        }
    }
    return blank.SaveToXml().replace("\n", "\r\n");
}

QByteArray largeBlank()
{
    const qsizetype sample = blankOf(100).size();
    return blankOf(int(100.0 * 5.0 * 1024 * 1024 / double(sample)) + 1);
}

void prepare()
{
    g_connection = ZelBenchCreateDatabase("blank-store");
    g_files = new QTemporaryDir;
    g_fileName = g_files->filePath(QStringLiteral("big.xml"));
    QFile file(g_fileName);
    file.open(QIODevice::WriteOnly);
    file.write(largeBlank());
    file.close();
    g_programForm = TZelDBBlank::ReadBlankFile(g_fileName).Bytes;
}

void removeBlank()
{
    ZelBenchExec(g_connection, QStringLiteral("delete from BLANK"));
}

// The window's path: read the chosen file, then insert what the program derived.
void BM_StoreBlankFile(benchmark::State &state)
{
    removeBlank();
    QString hash;
    for (auto _ : state) {
        const TZelBlankFile blank = TZelDBBlank::ReadBlankFile(g_fileName);
        TZelDbOperation op(g_connection, TZelTransaction::Writing);
        TZelDBBlank::OpenInsert(op.Query(), blank);
        op.Query().Close();
        op.Commit();
        state.PauseTiming();
        hash = blank.Hash;
        removeBlank();
        state.ResumeTiming();
    }
    TZelBlank check;
    check.LoadFromXml(g_programForm);
    if (hash != check.Hash())
        state.SkipWithError("the stored hash is not the blank's");
    state.SetBytesProcessed(state.iterations() * QFileInfo(g_fileName).size());
}
BENCHMARK(BM_StoreBlankFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
