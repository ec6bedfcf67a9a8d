#pragma once

#include <QDialog>
#include <vector>

#include "sync/cloud/CloudMerge.h"

class QTreeWidget;
class QPushButton;

// The items a cloud run found changed on both sides, or deleted on one side and changed on the
// other: the kind, the item and which version was kept. Shown without blocking once the run
// ended; it closes itself away.
class TCloudConflictsDialog : public QDialog
{
  Q_OBJECT

public:
  TCloudConflictsDialog(const QString& Profile, const std::vector<TCloudChange>& Conflicts, QWidget* owner = nullptr);

  QTreeWidget* ConflictsVT;
  QPushButton* CloseBtn;
};

// Opens the list over the main window and returns at once.
void ShowCloudConflicts(const QString& Profile, const std::vector<TCloudChange>& Conflicts);
