#pragma once

#include <QByteArray>
#include <QString>

class TOutlookCom;

// A To Do list of the signed-in user.
class TOCTaskFolder
{
public:
  explicit TOCTaskFolder(TOutlookCom& client) : FOutlookCom(&client) {}
  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString Name() const { return FName; }
  bool IsDefaultFolder() const { return FIsDefaultFolder; }
  bool IsFlaggedEmailsFolder() const { return FIsFlaggedEmailsFolder; }
  // Resets the list and reads a list object; "wellknownListName" tells the default list and the
  // list of flagged messages apart.
  void ParseJSON(const QByteArray& text);

private:
  TOutlookCom* FOutlookCom;
  QString FName;
  QString FID;
  bool FIsDefaultFolder = false;
  bool FIsFlaggedEmailsFolder = false;
};
