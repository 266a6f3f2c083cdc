#pragma once
#include <QString>

// Deletes the folder with everything in it. True when it is gone or did not exist; False at
// the first deletion that fails (what was deleted before stays deleted). A symbolic link is
// removed itself, never entered, so nothing outside the folder is touched.
bool DeleteDirectory(const QString &folder);
