#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, compiled in from resources/icons/<name>.svg. Windows ask for them
// here alone, by a name written as a literal argument or marked /*icon*/ where a table or a
// helper passes it on, so that a test finds every name asked for and checks that its picture
// is there: a name without one would leave a button or a tab without its picture.
QString StockIconFile(const QString& name);
QIcon StockIcon(const QString& name);
