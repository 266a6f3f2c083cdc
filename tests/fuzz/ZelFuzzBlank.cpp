// The blank XML: what a blank that loaded writes must load again.
#include "ZelFuzzTarget.h"

#include "document/ZelBlank.h"
#include "foundation/ZelException.h"

ZEL_FUZZ_TARGET(blank)
{
    TZelBlank blank;
    try {
        blank.LoadFromXml(data);
    } catch (const TZelException &) {
        // A refused blank is as it was: empty, and what it writes loads.
    }
    const QByteArray written = blank.SaveToXml();
    (void)blank.Hash();
    TZelBlank back;
    try {
        back.LoadFromXml(written);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a written blank does not load: ") + e.Message());
    }
}
