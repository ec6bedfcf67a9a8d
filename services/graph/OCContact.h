#pragma once

#include <QByteArray>
#include <QString>

class TOutlookCom;

// A contact folder of the signed-in user.
class TOCContactFolder
{
public:
  explicit TOCContactFolder(TOutlookCom& client) : FOutlookCom(&client) {}
  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString DisplayName() const { return FDisplayName; }
  QString ParentFolderID() const { return FParentFolderID; }
  // Resets the folder and reads a folder object.
  void ParseJSON(const QByteArray& text);

private:
  TOutlookCom* FOutlookCom;
  QString FDisplayName;
  QString FID;
  QString FParentFolderID;
};
