#pragma once
// The file replacer: puts a new image in place of a program's file (the program may still be
// running) and starts the program again. The new image is written beside the program as
// "new_" + its name and renamed over it in one step, so that the name always holds a whole
// program; a termination signal before that step leaves the old program and starts nothing.
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TZelXswapKernelParams
{
public:
    TZelXswapKernelParams() = default;
    virtual ~TZelXswapKernelParams() { Clear(); }
    TZelXswapKernelParams(const TZelXswapKernelParams &) = default;
    TZelXswapKernelParams &operator=(const TZelXswapKernelParams &) = default;

    void Clear();
    void Assign(const TZelXswapKernelParams &other);
    // "-i<path>" sets Target, "-s<path>" sets Source (prefixes in either case, the path keeps
    // its own); a later one replaces an earlier one; anything else is ignored.
    void ParseParam(const QString &argument);

    QString Target; // the file to replace, and the program started afterwards
    QString Source; // the new file
};

class TZelXswapKernel : public QObject
{
    Q_OBJECT
public:
    // Every argument, the program path included, goes through ParseParam.
    explicit TZelXswapKernel(QObject *owner = nullptr, const QStringList &arguments = {});
    ~TZelXswapKernel() override;

    const TZelXswapKernelParams &Params() const { return *m_params; }
    void SetParams(const TZelXswapKernelParams &params) { m_params->Assign(params); }

    // The replacement, then RestartTarget once it has begun. Raises with the reason and its
    // cause when nothing could be replaced; the target is restarted all the same, and told of
    // the failure (ZelReplaceFailure), so that it does not hand over again.
    void Run();
    // Starts the target without arguments when it exists.
    void RestartTarget();

    // The pauses that give the caller time to end; tests replace them.
    std::function<void(int milliseconds)> Sleep;

protected:
    // Writes the new file under the temporary name; false when it could not (or was asked to end),
    // with the system's error number in Error when there was one.
    virtual bool CopyFile(const QString &source, const QString &target);
    virtual bool StartProgram(const QString &program);

    // The system's error number of the copy that failed; 0 when none.
    int Error = 0;

private:
    void Replace(const QString &old, const QString &temporary);
    // Renames the whole new file over the target; false when it could not.
    static bool PutInPlace(const QString &file, const QString &target, const QString &old);
    // Gives the new file the rights and flushes it to disk, never through a link; false when it
    // could not.
    static bool Seal(const QString &file, QFile::Permissions permissions);

    std::unique_ptr<TZelXswapKernelParams> m_params;
};

// The program's entry: 0 when done (or nothing to do), 1 after an error, which goes to stderr.
int ReplacerMain(const QStringList &arguments);
