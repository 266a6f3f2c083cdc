#pragma once
// Small text clean-ups shared by the controls, the blank and document readers and the painting.
// Lengths and positions count characters.
#include <QString>

// Removes the characters up to the blank (codes 0 to 32) at both ends.
QString Trim(const QString &text);
