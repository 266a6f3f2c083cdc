#pragma once
// A scripted stand-in for the UI service: records every box and answers from a queue.
#include "foundation/ZelUiServices.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

struct TZelShownBox
{
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

class TZelFakeUi : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &caption, const QString &text,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons,
                                           QMessageBox::StandardButton defaultButton) override
    {
        boxes.append({caption, text, icon});
        if (answers.empty())
            return defaultButton;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString OpenFileName(QWidget *, const QString &, const QString &, const QString &filter) override
    {
        lastFilter = filter;
        return takeFile();
    }
    QString SaveFileName(QWidget *, const QString &, const QString &, const QString &filter,
                         const QString &defaultSuffix = QString(), bool confirmOverwrite = true) override
    {
        lastFilter = filter;
        lastDefaultSuffix = defaultSuffix;
        lastConfirmOverwrite = confirmOverwrite;
        return takeFile();
    }
    QString OpenFileNameFiltered(QWidget *, const QString &, const QString &, const QString &filter,
                                 QString *selectedFilter) override
    {
        return takeFiltered(filter, selectedFilter);
    }
    QString SaveFileNameFiltered(QWidget *, const QString &, const QString &, const QString &filter,
                                 QString *selectedFilter) override
    {
        return takeFiltered(filter, selectedFilter);
    }
    QColor ChooseColor(QWidget *, const QColor &) override { return colorAnswer; }
    int ExecModal(QDialog *dialog) override { return onExec ? onExec(dialog) : 0; }
    QDateTime Now() override { return now.isValid() ? now : QDateTime::currentDateTime(); }
    void Sleep(int milliseconds) override { slept += milliseconds; }

    // The texts of the boxes shown so far, which are then forgotten.
    QStringList TakeBoxTexts()
    {
        QStringList texts;
        for (const TZelShownBox &box : boxes)
            texts << box.text;
        boxes.clear();
        return texts;
    }

    QList<TZelShownBox> boxes;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> files;
    QColor colorAnswer;
    std::function<int(QDialog *)> onExec;
    QDateTime now;
    int slept = 0;
    // The filter list of the last file dialog, and the entry preselected at the last filtered one.
    QString lastFilter;
    QString lastSelectedFilter;
    // What the last save dialog was told: the suffix it adds, and whether it asks before a replace.
    QString lastDefaultSuffix;
    bool lastConfirmOverwrite = true;

private:
    QString takeFiltered(const QString &filter, QString *selectedFilter)
    {
        lastFilter = filter;
        lastSelectedFilter = selectedFilter ? *selectedFilter : QString();
        return takeFile();
    }
    QString takeFile()
    {
        if (files.empty())
            return {};
        auto f = files.front();
        files.pop_front();
        return f;
    }
};

// Installs a fake for the scope of a test and restores the previous service afterwards.
class TZelFakeUiScope
{
public:
    TZelFakeUiScope() : m_previous(SetZelUi(std::make_unique<TZelFakeUi>())) {}
    ~TZelFakeUiScope() { SetZelUi(std::move(m_previous)); }
    TZelFakeUi &operator*() { return static_cast<TZelFakeUi &>(ZelUi()); }
    TZelFakeUi *operator->() { return &static_cast<TZelFakeUi &>(ZelUi()); }

private:
    std::unique_ptr<TZelUiServices> m_previous;
};
