#pragma once
#include <QString>

// Deletes the folder with everything in it. True when it is gone or did not exist; False at
// the first deletion that fails (what was deleted before stays deleted). A symbolic link is
// removed itself, never entered, so nothing outside the folder is touched.
bool DeleteDirectory(const QString &folder);

// Deletes everything inside the folder and keeps the folder. True when it is empty afterwards or
// did not exist; False at the first deletion that fails. Links inside are removed, never entered.
bool ClearDirectory(const QString &folder);

class QByteArray;

// Reads a regular file (a link counts by what it points at) of at most maxBytes whole into data.
// False, with data empty, for a pipe, a device, a folder, a larger file or one that cannot be
// read: a pipe or a device would block in open() or never end.
bool ZelReadRegularFile(const QString &fileName, qint64 maxBytes, QByteArray &data);
