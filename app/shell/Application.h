#pragma once

#include <QApplication>

// The program's application object: a failure that escapes an event handler ends in the
// exception handler instead of ending the program.
class TApplication : public QApplication
{
  Q_OBJECT

public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
