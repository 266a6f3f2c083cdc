#pragma once
// Writing a file that must survive a kill, a full disk or a failing device: the bytes go to a
// temporary file in the target's folder, which is written, flushed and synced, then renamed over
// the target, and the folder is synced. Every step is checked; on any failure the old file stays
// byte for byte, the temporary is removed, and the message says in Russian which file failed and why.
// Qt's QSaveFile is not used: on a full disk it can commit an empty file and report success.
#include <QByteArray>
#include <QString>

#include <memory>

// Who may read the written file.
enum class TZelFileAccess {
    Keep,       // an existing target's permissions; a new file gets the usual ones (0666 less the umask)
    OwnerOnly,  // 0600 from the moment the temporary exists, so the bytes are never readable by others
    Executable, // as Keep, plus execute for everyone who may read it
};

// Writes a file piece by piece (for data that arrives in parts); nothing replaces the target
// before Commit. A writer destroyed without a Commit removes its temporary file.
// Each operation throws TZelException with the Russian message on failure; after a failure the
// writer is cancelled and further calls do nothing.
class TZelFileWriter
{
public:
    explicit TZelFileWriter(const QString &fileName, TZelFileAccess access = TZelFileAccess::Keep);
    ~TZelFileWriter();
    TZelFileWriter(const TZelFileWriter &) = delete;
    TZelFileWriter &operator=(const TZelFileWriter &) = delete;

    // Creates the temporary file; the target's folder must exist.
    void Open();
    void Write(const char *data, qint64 size);
    void Write(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }
    // Syncs the bytes, renames the temporary over the target and syncs the folder. Only a failing
    // sync of the folder is reported after the new file already stands.
    void Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

    const QString &FileName() const { return m_fileName; }

private:
    struct TImpl;
    QString m_fileName;
    std::unique_ptr<TImpl> d;
};

// Writes bytes as the whole content of fileName; throws TZelException with the Russian message.
void ZelWriteFileSafely(const QString &fileName, const QByteArray &bytes,
                        TZelFileAccess access = TZelFileAccess::Keep);

// As ZelWriteFileSafely, for callers that go on after a failure: true when written, else false
// with the Russian message in message.
bool ZelTryWriteFileSafely(const QString &fileName, const QByteArray &bytes, QString &message,
                           TZelFileAccess access = TZelFileAccess::Keep);

// The Russian words for a system error number (ENOSPC: "на диске нет места").
QString ZelFileErrorCause(int error);

// The Russian message for a file that could not be written for the system error number.
QString ZelFileWriteMessage(const QString &fileName, int error);
