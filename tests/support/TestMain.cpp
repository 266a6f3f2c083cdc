// The one main of every test executable: an offscreen QApplication with a fixed look,
// so that pixel and layout tests see the same style and font on every machine.
#include "foundation/ZelLocalTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStandardPaths>
#include <QStyleFactory>

int main(int argc, char **argv)
{
    ZelKeepLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
