// Every fuzz target run over its seeds and over every input that ever made it fail, each held
// to the verdict it must get: what a fuzzer found once stays found. Under the sanitizers of the "fuzz" preset the same inputs run
// first in every fuzz run (scripts/fuzz).
#include "ZelFuzzTarget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList inputsOf(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

TEST(ZelFuzzRegression, EveryTargetTakesItsSeedsAndFormerFailures)
{
    const QString root = QStringLiteral(ZEL_FUZZ_DIR);
    ASSERT_FALSE(ZelFuzzTargets().empty());
    for (const auto &[name, target] : ZelFuzzTargets()) {
        SCOPED_TRACE(name);
        const QString target_name = QString::fromStdString(name);
        const QStringList seeds = inputsOf(root + QStringLiteral("/corpus/") + target_name);
        // A target without seeds would fuzz from nothing: each keeps the fixtures it starts from.
        EXPECT_FALSE(seeds.isEmpty());
        QList<QByteArray> inputs;
        for (const QString &path : seeds)
            inputs << bytesOf(path);
        // A failure ends the program (ZelFuzzFail) or throws what no loader may throw. Every
        // input starts from the same state: the same input gets the same verdict again, after
        // whatever input came before it.
        QStringList changed;
        QStringList answers;
        EXPECT_NO_THROW(answers = ZelFuzzAnswers(target, inputs, &changed));
        for (qsizetype i = 0; i < changed.size(); ++i)
            EXPECT_EQ(changed.at(i).toStdString(), std::string()) << seeds.at(i).toStdString();
        // And one at least that loads: a target that refuses all it starts from fuzzes its refusal.
        EXPECT_TRUE(std::any_of(answers.cbegin(), answers.cend(),
                                [](const QString &answer) { return answer.startsWith(QStringLiteral("loaded: ")); }))
            << "no seed loads";
        // What a fuzzer found once keeps the verdict it was given when it was fixed.
        EXPECT_EQ(ZelFuzzCheckVerdicts(root, name, target).join(u'\n').toStdString(), std::string());
    }
}
