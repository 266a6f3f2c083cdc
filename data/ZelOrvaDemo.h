#pragma once
// The product's demo data: two blanks made by the program (so that their stored hashes are the
// program's), the product demo script, and real revision files for every demo document.
#include <QString>

class TZelConnection;

// Runs on a new database that already holds the kernel's demo data (the "Admin" employee).
void ZelFillProductDemo(TZelConnection *connection, const QString &productScript);

// Presses, in the settings file (created when missing, its other settings kept), the project
// manager's type button of every type of the demo database, so that the first reload of a new
// installation lists the demo data.
void ZelPressDemoTypeButtons(TZelConnection *connection, const QString &settingsFile);
