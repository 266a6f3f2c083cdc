#pragma once
// The program's application object: the last net for an exception that escapes an event handler.
// It takes the termination signals watched from the start of main (ZelWatchTerminationSignals).
#include <QApplication>

class TZelApplication : public QApplication
{
public:
    TZelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
