// The blank XML: what a blank that loaded writes must load to the same blank, property by
// property.
#include "ZelFuzzTarget.h"

#include "document/ZelBlank.h"
#include "foundation/ZelException.h"

#include "document/ZelDocModelText.h"

ZEL_FUZZ_TARGET(blank)
{
    TZelBlank blank;
    QString verdict;
    try {
        blank.LoadFromXml(data);
        int fields = 0;
        for (int s = 0; s < blank.Sections().Count(); ++s)
            fields += blank.Sections().Items(s)->Fields().Count();
        verdict = ZelFuzzLoaded(QStringLiteral("blank \"%1\" of %2 sections and %3 fields")
                                    .arg(blank.ID())
                                    .arg(blank.Sections().Count())
                                    .arg(fields),
                                ZelDocModel::blankText(blank));
    } catch (const TZelException &e) {
        // A refused blank is as it was: empty, and what it writes loads.
        verdict = ZelFuzzRefused(e.Message());
    }
    const QByteArray written = blank.SaveToXml();
    (void)blank.Hash();
    TZelBlank back;
    try {
        back.LoadFromXml(written);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a written blank does not load: ") + e.Message());
    }
    const QString difference = ZelDocModel::firstDifference(ZelDocModel::blankText(blank), ZelDocModel::blankText(back));
    if (!difference.isEmpty())
        ZelFuzzFail(QStringLiteral("a written blank loads to another blank: ") + difference);
    return verdict;
}
