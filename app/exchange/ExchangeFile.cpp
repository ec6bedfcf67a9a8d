/*
 * Asks for a file name, through the installed function or the file dialogs, and leaves Folder
 * untouched when the user cancels.
 */
#include "app/exchange/ExchangeFile.h"

#include <QFileDialog>
#include <QFileInfo>

QString ChooseExchangeFile(QWidget* Window, const TChooseExchangeFile& Ask, bool Save, QString& Folder,
                           const QString& Filter, const QString& Extension)
{
  QString Name;
  if (Ask)
    Name = Ask(Save, Folder, Filter, Extension);
  else if (Save)
    Name = QFileDialog::getSaveFileName(Window, QString(), Folder, Filter);
  else
    Name = QFileDialog::getOpenFileName(Window, QString(), Folder, Filter);
  if (Name.isEmpty())
    return Name;
  // Extension must bring its own dot, as it is simply appended: "list" with ".csv" becomes
  // "list.csv".
  if (Save && QFileInfo(Name).suffix().isEmpty())
    Name += Extension;
  Folder = QFileInfo(Name).absolutePath() + u'/';
  return Name;
}
