#pragma once

#include "controls/tabs/CustomTabWidget.h"

#include <QLineEdit>

class TZELKTabCollection;
class TZELKCollectionTabControl;

// One tab of a collection strip.
class TZELKTabCollectionItem
{
public:
  explicit TZELKTabCollectionItem(TZELKTabCollection& collection) : FCollection(collection) {}

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  int DisabledIndex() const { return FDisabledIndex; }
  void SetDisabledIndex(int value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  QString Hint() const { return FHint; }
  void SetHint(const QString& value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  int Tag = 0;
  void* Data = nullptr;
  int Index() const;
  TZELKCollectionTabControl& TabControl() const;
  // Copies caption, colour, state, hint and images, as one change.
  void Assign(const TZELKTabCollectionItem& source);
  void AssignTo(TZELKTabData& tab) const;

private:
  template <class T>
  void Store(T& field, const T& value);

  TZELKTabCollection& FCollection;
  QString FCaption;
  TColor FColor = clBtnFace;
  int FDisabledIndex = -1;
  bool FEnabled = true;
  QString FHint;
  int FImageIndex = -1;
  bool FVisible = true;
};

// The tabs of a collection strip; every change rebuilds the strip, once per update bracket.
class TZELKTabCollection
{
public:
  explicit TZELKTabCollection(TZELKCollectionTabControl& tabControl) : FTabControl(tabControl) {}

  int Count() const { return static_cast<int>(FItems.size()); }
  TZELKTabCollectionItem& Items(int index) const { return *FItems.at(index); }
  TZELKTabCollectionItem& Add();
  TZELKTabCollectionItem& Insert(int index);
  // The selection at or after the deleted tab moves back by one (not below 0), silently; then
  // OnChange fires.
  void Delete(int index);
  void Clear();
  void Move(int curIndex, int newIndex);
  void Assign(const TZELKTabCollection& source);
  int IndexOf(const TZELKTabCollectionItem* item) const;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  TZELKCollectionTabControl& TabControl() const { return FTabControl; }
  void Changed();

private:
  TZELKCollectionTabControl& FTabControl;
  std::vector<std::unique_ptr<TZELKTabCollectionItem>> FItems;
  int FUpdateCount = 0;
};

// The borderless edit laid over a tab while it is renamed. It is released with deleteLater,
// never inside its own handlers.
class TTabEdit : public QLineEdit
{
public:
  explicit TTabEdit(QWidget* parent);
  std::function<void()> OnDone;
  std::function<void()> OnCancel;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// A tab strip whose tabs are the items of its collection; a tab can be renamed in place.
class TZELKCollectionTabControl : public TZELKCustomTabWidget
{
public:
  explicit TZELKCollectionTabControl(QWidget* parent = nullptr);
  ~TZELKCollectionTabControl() override;

  TZELKTabCollection& Tabs() { return FTabCollection; }
  void SetTabs(const TZELKTabCollection& tabs);
  // Starts renaming the tab; -1 ends a running rename.
  void EditTab(int tabIndex);
  void DoneEditTab();
  void CancelEditTab();
  TTabEdit* TabEditControl() const { return FTabEditControl; }
  TZELKNotifyEvent OnTabEditDone;

  void Rebuild() override;
  bool UpdatingTabs() const override { return FTabCollection.Updating() || FStoringSelection; }
  void Changing(int newIndex, bool& allowChange) override;
  void DestroyActiveTab();
  void HideAllTabs();
  void ShowAllTabs();
  // Sets the selection without asking or telling anyone.
  void StoreTabIndex(int value);

protected:
  void ActiveTabMoved(int newIndex) override;
  bool ShowAccelerators() const override { return false; }
  void PlaceTabEdit() override;

private:
  friend class TZELKTabCollection;
  void ReleaseTabEdit();

  TZELKTabCollection FTabCollection{*this};
  TTabEdit* FTabEditControl = nullptr;
  int FEditingTab = -1;
  QString FTabEditOriginalValue;
  bool FStoringSelection = false;
};

// The collection strip placed on forms (the note tabs, the links panel's kinds).
class TZELKTabControl : public TZELKCollectionTabControl
{
public:
  using TZELKCollectionTabControl::TZELKCollectionTabControl;
};
