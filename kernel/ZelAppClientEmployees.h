#pragma once
// The employees window, the employee card with its photo, and the page of an employee's roles.
#include "kernel/ZelAppClientForms.h"

#include <QImage>

class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;
class TZelButtonPanel;

struct TZelEmployeeItem
{
    qint64 EMP_UK = 0;
    QString EMP_ID;
    int EMP_IND = 0;
    QString EMP_FULL, EMP_FAM, EMP_NAM, EMP_MID;
    double DT_BEG = 0; // days since 1899-12-30; 0 when null
    double DT_END = 0;
    QString STAT_ID;
    QString EMP_UUID;
};

// The cell text of a date: "DD.MM.YYYY HH:MM:SS" when its whole days are above 0, else empty.
QString ZelEmployeeDateText(double value);

class TZelAppClientEmployeesForm : public TZelAppClientListForm
{
    Q_OBJECT
public:
    explicit TZelAppClientEmployeesForm(QWidget *owner = nullptr);

    virtual void EmployeesAdd();
    virtual void EmployeesDelete();
    virtual void EmployeesEdit();
    virtual void EmployeesFind();
    virtual void EmployeesFindNext();
    virtual void EmployeesReload();
    virtual void EmployeesResetPassw();
    virtual void EmployeesSetPassw();

    // The key of the focused row; -1 when the list is empty or nothing is focused.
    qint64 SelectedEmployeeKey() const;
    TZelEmployeeItem *FocusedItem() const;
    // Reads the list again (the statement of the reload, no right needed).
    void LoadList();

private:
    void focusKey(qint64 key);
};

// A picture centred in its box, scaled to fit with its proportions.
class TZelPhotoView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    const QImage &Image() const { return m_image; }
    void SetImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

class TZelAppClientEmployeeForm : public TZelAppClientCardForm
{
    Q_OBJECT
public:
    explicit TZelAppClientEmployeeForm(QWidget *owner = nullptr);

    // Reads the employee; false when there is no such row.
    bool Load(qint64 key);
    // The "ID" field's number, -1 when it is empty.
    qint64 GetKey() const;
    void OkClick() override;

    // The photo commands.
    void PhotoSave();
    void PhotoAdd();
    void PhotoDelete();
    void PhotoFlipHorizontal();
    void PhotoFlipVertical();
    void PhotoRotate180();
    void PhotoRotateLeft();
    void PhotoRotateRight();

    bool Editing() const { return m_editing; }
    bool PhotoChanged() const { return m_photoChanged; }
    const QImage &Photo() const { return m_photoView->Image(); }
    QString PhotoExt() const { return m_photoExt; }
    QString PhotoFileName() const { return m_photoFileName; }
    QString DefaultStatus() const { return m_defaultStatus; }

    QLineEdit *LoginEdit() const { return m_login; }
    QLineEdit *VersionEdit() const { return m_version; }
    QLineEdit *KeyEdit() const { return m_key; }
    QLineEdit *FullNameEdit() const { return m_full; }
    QLineEdit *LastNameEdit() const { return m_fam; }
    QLineEdit *FirstNameEdit() const { return m_nam; }
    QLineEdit *MiddleNameEdit() const { return m_mid; }
    QComboBox *StatusList() const { return m_status; }
    QLabel *StatusLabel() const { return m_statusLabel; }
    QDateEdit *BeginDate() const { return m_begDate; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }
    QToolButton *PhotoButton(const QString &name) const { return m_photoButtons.value(name); }

private:
    void changePhoto(void (*transform)(QImage *));
    QByteArray encodedPhoto() const;

    QLineEdit *m_login, *m_version, *m_key, *m_full, *m_fam, *m_nam, *m_mid;
    QDateEdit *m_begDate, *m_endDate;
    QTimeEdit *m_begTime, *m_endTime;
    QLabel *m_statusLabel;
    QComboBox *m_status;
    TZelPhotoView *m_photoView;
    QMap<QString, QToolButton *> m_photoButtons;
    TZelButtonPanel *m_buttons;
    bool m_editing = false;
    bool m_photoChanged = false;
    QString m_photoExt = QStringLiteral(".png");
    QString m_photoFileName;
    QByteArray m_photoFormat = "PNG";
    QString m_defaultStatus;
};

struct TZelEmployeeRoleItem
{
    QString ROLE_ID;
    QString ROLE_NAM;
    bool Checked = false;
};

// The roles of the employee focused in the employees window, each with a check box.
class TZelAppClientEmployeeRolesForm : public TZelAppClientEmployeesRightsForm
{
    Q_OBJECT
public:
    explicit TZelAppClientEmployeeRolesForm(QWidget *owner = nullptr);
    void Reload() override;
    // Grants or revokes the row's role; a failure shows the error box and the stored state.
    void Toggle(TZelBaseNode *node);

private:
    qint64 employeeKey() const;
};
