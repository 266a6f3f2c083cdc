#pragma once
// MD5 digests as 32 upper-case hexadecimal digits, and the change-notifying persistent base.
// Every stored hash (passwords, blanks, document files, object keys) is made here.
#include <QString>

class QIODevice;
class QWidget;

// The digest of the text's Windows-1251 bytes, not of its UTF-8: stored hashes depend on it.
QString StringMD5(const QString &text);
// The digest of zero bytes when the name is empty or the file does not exist; a file that
// exists but cannot be read raises TZelException.
QString FileMD5(const QString &fileName);
// Hashes from the current position to the end and restores the position. The encoding names
// the result text's encoding; the hexadecimal digits read the same in every one offered.
QString StreamMD5(QIODevice &stream, const QString &encoding = QString());

class TZelPersistent
{
public:
    TZelPersistent() = default;
    TZelPersistent(const TZelPersistent &) = default;
    TZelPersistent &operator=(const TZelPersistent &) = default;
    virtual ~TZelPersistent() = default;

    int UpdateCount() const { return FUpdateCount; }

    // Descendants do their change work here.
    virtual void Changed() {}
    virtual void BeginUpdate();
    // Never goes below 0, so an unmatched call still reaches Changed.
    virtual void EndUpdate();

protected:
    int FUpdateCount = 0;
};

// Holds one BeginUpdate/EndUpdate pair open for a scope, so that an exception still closes it.
class TZelUpdateScope
{
public:
    explicit TZelUpdateScope(TZelPersistent &target) : m_target(target) { m_target.BeginUpdate(); }
    ~TZelUpdateScope() { m_target.EndUpdate(); }
    TZelUpdateScope(const TZelUpdateScope &) = delete;
    TZelUpdateScope &operator=(const TZelUpdateScope &) = delete;

private:
    TZelPersistent &m_target;
};

// The same for the other batching classes (column collections, headers): anything with
// BeginUpdate and EndUpdate.
template <class T>
class TZelBatchScope
{
public:
    explicit TZelBatchScope(T &target) : m_target(target) { m_target.BeginUpdate(); }
    ~TZelBatchScope() { m_target.EndUpdate(); }
    TZelBatchScope(const TZelBatchScope &) = delete;
    TZelBatchScope &operator=(const TZelBatchScope &) = delete;

private:
    T &m_target;
};

// One batch of a widget (a tree): painting is off until the guard goes, also when a statement
// fails; then it is as it was before. A null widget is left alone.
class TZelTreeBatch
{
public:
    explicit TZelTreeBatch(QWidget *tree);
    ~TZelTreeBatch();
    TZelTreeBatch(const TZelTreeBatch &) = delete;
    TZelTreeBatch &operator=(const TZelTreeBatch &) = delete;

private:
    QWidget *m_tree;
    bool m_was;
};
