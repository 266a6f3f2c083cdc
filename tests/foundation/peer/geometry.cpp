// One start of a window whose bounds live in a settings file, on a real display: restores them,
// shows the window, waits for the window manager to frame it, prints where the frame and the
// client area are (and the frame's size), maximises it when asked, saves the bounds and ends.
// Arguments: settings file, "max" to maximise before saving (optional).
#include "foundation/ZelConf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    TZelConfigFile conf;
    if (QFileInfo(args[1]).isFile())
        conf.LoadFromFile(args[1]);
    QWidget window;
    window.setObjectName(QStringLiteral("MainForm"));
    window.resize(400, 300);
    conf.ReadForm(&window);
    window.show();
    auto settle = [&](auto done) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && !done()) {
            app.processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        // Let the last configure events arrive: the frame stays where it is for a while.
        QRect last = window.frameGeometry();
        for (int still = 0; still < 30 && timer.elapsed() < 10000;) {
            app.processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
            still = window.frameGeometry() == last ? still + 1 : 0;
            last = window.frameGeometry();
        }
    };
    settle([&] { return window.frameGeometry() != window.geometry(); });
    QTextStream out(stdout);
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    out << "frame " << frame.x() << ' ' << frame.y() << " client " << client.x() << ' ' << client.y() << ' '
        << client.width() << ' ' << client.height() << " maximised " << int(window.isMaximized()) << " size "
        << frame.width() << ' ' << frame.height() << '\n';
    if (args.size() > 2 && args[2] == QLatin1String("max")) {
        window.setWindowState(Qt::WindowMaximized);
        settle([&] { return window.isMaximized() && window.geometry().width() > 1000; });
    }
    conf.WriteForm(&window);
    conf.SaveToFile(args[1]);
    return 0;
}
