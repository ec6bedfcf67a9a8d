#pragma once

#include <QString>

// The SQL scripts compiled into the program (the creation script of a new vault and the
// connection bookkeeping), by name: "NewDBScript" is the text of ":/db/NewDBScript.sql".
// Throws Exception when no such script exists.
QString LoadResourceScript(const QString& Name);
// True when the program holds the script.
bool HasResourceScript(const QString& Name);
