/*
 * Shows error lines in a text box that fills the window and counts them as they are added;
 * FormatError builds such a line from its parts by filling the places of a resource text.
 */
#include "plugins/ZelDocCheckedForm.h"

#include "foundation/ZelResStrings.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

TZelDocCheckedForm::TZelDocCheckedForm(QWidget *owner) : TZelRibbonForm(owner), m_memo(new QPlainTextEdit(this))
{
    setWindowTitle(rserrors);
    SetWindowPosition(poScreenCenter);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TZelDocCheckedForm::AddLine(const QString &line)
{
    m_memo->appendPlainText(line);
    // The lines are read from their beginning, not from where the last one ended.
    m_memo->moveCursor(QTextCursor::Start);
    // Kept apart from the text: an empty box still has one block, so the text alone cannot tell no
    // lines from one empty line.
    ++m_count;
}

int TZelDocCheckedForm::Count() const
{
    return m_count;
}

void TZelDocCheckedForm::ClearLines()
{
    m_memo->clear();
    m_count = 0;
}

QStringList TZelDocCheckedForm::Lines() const
{
    // A line added with a line break inside comes back as several entries, so the list can be
    // longer than Count().
    return m_count == 0 ? QStringList() : m_memo->toPlainText().split(QLatin1Char('\n'));
}

QString FormatError(int page, int part, int row, const QString &field, const QString &message)
{
    QString partName;
    switch (part) {
    case 0: partName = rsheader; break;
    case 1: partName = rstable; break;
    case 2: partName = rsfooter; break;
    default: break;
    }
    // The text's places are "%d" and "%s", filled in order; the values are never read as places.
    const QStringList values{QString::number(page), partName, QString::number(row), field, message};
    const QString &format = rserrordocformat;
    QString line;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        // Both letters act alike: a place takes the next of the five values, and a sixth place is
        // copied as it stands. "%s/%d" with page 3 and part 9 gives "3/", as part 9 has no name.
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'd' || format[i + 1] == u's') &&
            next < values.size()) {
            line += values[next++];
            ++i;
        } else {
            line += format[i];
        }
    }
    return line;
}
