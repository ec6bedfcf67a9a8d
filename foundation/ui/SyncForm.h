#pragma once

#include "foundation/ui/LanguageForm.h"

#include <QString>
#include <cstdint>

class TUndoStack;

// The base of a module view: the form the main window docks into its centre for one module.
// The main window talks to the active view only through these operations; a view overrides
// what it supports.
class TSyncForm : public TLanguageForm
{
  Q_OBJECT

public:
  explicit TSyncForm(QWidget* parent = nullptr);

  virtual TUndoStack* GetUndoStack();
  // Reloads and redisplays the view's data.
  virtual void UpdateData();
  // Stores the view's state.
  virtual void SaveData();
  // Shows and selects an item.
  virtual void SelectRecord(const QString& Params, int64_t idItem);
  // The selected items as a comma-separated list, in the view's own encoding.
  virtual QString GetSelection(bool ForEdit);
  // The items shown, in the view's own encoding.
  virtual QString GetDisplayed();
  // The view is customised, so its customised bar applies.
  virtual bool ViewIsCustomized();
  // Deletes the selected items.
  virtual void DropToTrash();
  // Adds the tag to the selected items.
  virtual void AddTag(const QString& TagName);
  // Refreshes the bar that says the view is customised.
  virtual void UpdateCustomizedPnl();
  // Re-applies colours after a theme or colour change.
  virtual void UpdateColors();

  // Whether the view's bar named "CustomizedPnl" is shown (false for a view without one).
  // Setting it refreshes the bar first; a view that keeps a bar-hidden flag sets it too.
  bool CustomBarVisible() const;
  virtual void SetCustomBarVisible(bool Visible);

  // Set while the view loads its data: the main window then skips automatic saving and its
  // other background steps.
  bool FLoading = false;

private:
  QWidget* CustomizedPnl() const;
};
