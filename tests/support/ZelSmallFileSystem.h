#pragma once
// A small file system of the test's own: a tmpfs mounted in a user and mount namespace held by a
// shell, reached from the test through that shell's /proc root. It can be filled to the last byte
// or made read-only, so that writers meet a real full disk or a real read-only target.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TZelSmallFileSystem
{
public:
    TZelSmallFileSystem() = default;
    ~TZelSmallFileSystem();
    TZelSmallFileSystem(const TZelSmallFileSystem &) = delete;
    TZelSmallFileSystem &operator=(const TZelSmallFileSystem &) = delete;

    // Mounts a tmpfs of sizeKb; false with the reason where this system allows none.
    bool Mount(int sizeKb, QString &reason);
    // A path on the file system as this process sees it ("" for its root).
    QString Path(const QString &relative = QString()) const;
    // The same path as the commands given to Run see it.
    QString InsidePath(const QString &relative = QString()) const;
    // Runs a shell command inside the namespace, in the file system's root; its exit status.
    int Run(const QString &command);
    // Takes every free byte, so that the next block written fails with "no space"; true when done.
    bool Fill();
    // Remounts the file system read-only; true when done.
    bool MakeReadOnly();

private:
    QTemporaryDir m_outer;
    QString m_mountPoint;
    QProcess m_holder;
};
