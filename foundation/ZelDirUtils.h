#pragma once
#include <QString>

// Deletes the folder with everything in it. True when it is gone or did not exist; False at
// the first deletion that fails (what was deleted before stays deleted). A symbolic link is
// removed itself, never entered, so nothing outside the folder is touched.
bool DeleteDirectory(const QString &folder);

// Deletes everything inside the folder and keeps the folder. True when it is empty afterwards or
// did not exist; False at the first deletion that fails. Links inside are removed, never entered.
bool ClearDirectory(const QString &folder);
