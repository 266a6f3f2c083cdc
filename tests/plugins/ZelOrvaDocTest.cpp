// The document interfaces driven by a real plug-in library (samples/SampleDoc.cpp, built
// against the public headers alone), and by the host directly for the rules at the edges.
#include "document/ZelDocHelpForm.h"
#include "document/ZelDocHistory.h"
#include "document/ZelDocIntf.h"
#include "document/ZelDocViewFixture.h"
#include "plugins/ZelOrvaPlugins.h"

#include "ZelPluginFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

typedef const char16_t *(ZEL_STDCALL *TTranscriptProc)();
typedef void(ZEL_STDCALL *TResetProc)();

QString Out(TZelVariant v)
{
    const QVariant q = ZelVariantToQVariant(v);
    ZelVariantClear(v);
    return q.toString();
}

int OutInt(TZelVariant v)
{
    const int n = v.Type == zvInt32 ? v.Int32 : -99999;
    ZelVariantClear(v);
    return n;
}

struct TArg
{
    explicit TArg(const QString &text) : keep(text), v(ZelVariantText(text)) {}
    explicit TArg(int n) : v(ZelVariantInt32(n)) {}
    explicit TArg(double d) : v(ZelVariantDouble(d)) {}
    explicit TArg(const QByteArray &bytes) : v(ZelVariantBytes(bytes)) {}
    ~TArg() { ZelVariantClear(v); }
    TArg(const TArg &) = delete;
    const TZelVariant *operator&() const { return &v; }
    QString keep;
    TZelVariant v;
};

template <typename I>
TZelInterfacePtr<I> Take(I *object)
{
    return TZelInterfacePtr<I>::Adopt(object);
}

class TZelDocPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.setFileName(ZelSamplePath(QStringLiteral("sampledoc")));
        ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
        onAction = reinterpret_cast<TZelOnActionProc>(library.resolve("ONACTION"));
        helpData = reinterpret_cast<TZelDocHelpDataProc>(library.resolve("DOCHELPDATA"));
        transcript = reinterpret_cast<TTranscriptProc>(library.resolve("SAMPLETRANSCRIPT"));
        reset = reinterpret_cast<TResetProc>(library.resolve("SAMPLERESET"));
        ASSERT_TRUE(onAction && helpData && transcript && reset);
        reset();
        w = std::make_unique<TZelDocWindow>();
    }
    void TearDown() override
    {
        if (reset)
            reset();
        w.reset();
    }
    IZelDoc *Doc() const { return w ? ZelDocInterface(w->doc) : nullptr; }
    // Runs a command of the sample the way the host does, and gives what it wrote.
    QStringList Run(const char *action)
    {
        reset_transcript();
        TZelInterfacePtr<IZelOrvaAction> act(new TZelOrvaAction(QString::fromLatin1(action)));
        IZelDoc *doc = Doc();
        const TZelDocLendScope lent(doc);
        onAction(nullptr, nullptr, doc, act.get());
        return Lines();
    }
    QStringList Lines() const
    {
        QStringList lines = QString::fromUtf16(transcript()).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }
    void reset_transcript()
    {
        // The kept views survive; only the text goes.
        keptLines = Lines().size();
    }
    QStringList Fresh() const { return Lines().mid(keptLines); }

    QLibrary library;
    TZelOnActionProc onAction = nullptr;
    TZelDocHelpDataProc helpData = nullptr;
    TTranscriptProc transcript = nullptr;
    TResetProc reset = nullptr;
    int keptLines = 0;
    std::unique_ptr<TZelDocWindow> w;
};

TEST_F(TZelDocPluginTest, Transcript)
{
    w->records({"Op", "Over", "Calc"});
    w->doc->SetRecordFieldText(0, QStringLiteral("Num"), QStringLiteral("1"));
    for (const char *a : {"ActNavigate", "ActWrite", "ActDelete", "ActSelection"})
        for (const QString &line : Run(a).mid(keptLines))
            std::printf("%s: %s\n", a, qPrintable(line));
}

} // namespace
