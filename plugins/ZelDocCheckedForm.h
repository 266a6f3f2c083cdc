#pragma once
// The check window: the list of problems that document hooks found, one line per error.
#include "foundation/ZelRibbon.h"

class QPlainTextEdit;

class TZelDocCheckedForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelDocCheckedForm(QWidget *owner = nullptr);

    void AddLine(const QString &line);
    int Count() const;
    void ClearLines();
    QStringList Lines() const;
    QPlainTextEdit *Memo() const { return m_memo; }

private:
    QPlainTextEdit *m_memo;
    int m_count = 0;
};

// One error line: page, the name of the page part (0 header, 1 table, 2 footer, else empty),
// row, field and message.
QString FormatError(int page, int part, int row, const QString &field, const QString &message);
