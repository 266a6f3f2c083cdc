#pragma once
// The 32-pixel strip at the top of a document page whose colour tells the edit-lock state and
// whose text says who holds the lock.
#include <QImage>
#include <QWidget>

enum TZelLockCaptionType { lcWhite, lcGreen, lcRed, lcYellow };

class TZelLockCaption : public QWidget
{
    Q_OBJECT
public:
    // Tied to the top of its parent across its width; always 32 high.
    explicit TZelLockCaption(QWidget *parent = nullptr);
    ~TZelLockCaption() override;

    TZelLockCaptionType CaptionType() const { return m_type; }
    // Loads the picture of a new type; repaints in any case.
    void SetCaptionType(TZelLockCaptionType type);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // The strip's picture (64 x 32).
    const QImage &Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    TZelLockCaptionType m_type = lcYellow;
    QString m_caption;
};

// The picture of a lock state, drawn in code: "zellockcaption_white", "_green", "_red", "_yellow".
QImage ZelLockCaptionPicture(const QString &name);
