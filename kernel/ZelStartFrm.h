#pragma once
// The single-instance check of the start-up and the start window (picture, site, e-mail,
// build and the current step).
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

// True when this is the only copy of the user and installation: this process now owns the
// channel server named after id and the program folder (default: the running program's).
// False when another copy runs; it has been sent the message "Show". A server left behind by
// a killed copy is removed and taken over. Raises when the server cannot be opened.
bool CheckSingleInstance(const QString &id, const QString &programDir = {});
// Frees this process's channel client and server; harmless when called again.
void ReleaseSingleInstance();
// Where the channel lives: a socket in the user's runtime folder, named from id and the program
// folder, so that each user of the machine runs a copy of each installation.
QString SingleInstanceChannelName(const QString &id, const QString &programDir = {});

class TZelStartForm : public QWidget
{
    Q_OBJECT
public:
    explicit TZelStartForm(QWidget *owner = nullptr);

    QString Email() const { return m_email; }
    void SetEmail(const QString &email);
    QString Site() const { return m_site; }
    void SetSite(const QString &site);
    QPixmap Picture() const { return m_pictureImage; }
    void SetPicture(const QPixmap &picture);

    // Shows text + "..." and lets pending events run, so the window repaints during the start-up.
    void SetStatus(const QString &text);
    QString StatusText() const;
    QString InfoText() const;

    virtual void UpdateInfo();
    virtual void FitToPicture();

signals:
    // Every status shown, in order (the start-up's steps).
    void StatusShown(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceControls();
    void Centre();

    QString m_email;
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_info = nullptr;
    QString m_site;
    QPixmap m_pictureImage;
};
