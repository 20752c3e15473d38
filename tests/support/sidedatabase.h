#pragma once

#include <QString>

// Runs one statement on the program's SQLite database file in the folder through a connection of
// its own, as another program would, beside the program's own connection. Tests use it to plant
// triggers that make the program's writes fail. True when the statement ran.
bool runSideStatement(const QString& databaseFolder, const QString& statement);
