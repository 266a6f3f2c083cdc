#pragma once
// Switches the C library's and Qt's default locale to German (a decimal comma) for a scope, to
// show that number texts never depend on the process locale. Tests skip, saying so, where the
// locale is not installed (scripts/setup generates it).
#include <QLocale>

#include <clocale>
#include <cstring>
#include <string>

class TZelGermanLocaleScope
{
public:
    TZelGermanLocaleScope() : m_previous(std::setlocale(LC_ALL, nullptr)), m_previousQt(QLocale())
    {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                // Only a locale that really writes a comma proves anything.
                m_active = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
                break;
            }
        }
        if (m_active)
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        else
            std::setlocale(LC_ALL, m_previous.c_str());
    }
    ~TZelGermanLocaleScope()
    {
        QLocale::setDefault(m_previousQt);
        std::setlocale(LC_ALL, m_previous.c_str());
    }
    TZelGermanLocaleScope(const TZelGermanLocaleScope &) = delete;
    TZelGermanLocaleScope &operator=(const TZelGermanLocaleScope &) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_previous;
    QLocale m_previousQt;
    bool m_active = false;
};

#define ZEL_SKIP_WITHOUT_GERMAN_LOCALE(scope)                                                                  \
    if (!(scope).Active())                                                                                     \
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed here (scripts/setup generates it)"
