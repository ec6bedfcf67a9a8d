#pragma once

#include "controls/planner/PlanItem.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class TImageList;
class TSPCustomSource;

// A planner's registration with an item source: the source calls it on every change.
class TSPPlannerLink
{
public:
  TSPPlannerLink() = default;
  ~TSPPlannerLink();
  TSPPlannerLink(const TSPPlannerLink&) = delete;
  TSPPlannerLink& operator=(const TSPPlannerLink&) = delete;

  TSPCustomSource* Sender() const { return FSender; }
  void Change();

  std::function<void(TSPCustomSource* sender)> OnChange;

private:
  friend class TSPCustomSource;
  TSPCustomSource* FSender = nullptr;
};

using TSPPlanItemEvent = std::function<void(QObject* sender, TSPPlanItem* item)>;
using TSPRequestEvent = std::function<void(QObject* sender, TDateTime startTime, TDateTime endTime)>;

// Owns the plan items of the planners linked to it, tells them of every change (at once, or
// once when the outermost pending update ends) and asks its owner for the items of a range.
// A QObject so that planners can hold it weakly and hear when it goes away.
class TSPCustomSource : public QObject
{
  Q_OBJECT

public:
  explicit TSPCustomSource(QObject* owner = nullptr);
  ~TSPCustomSource() override;

  // Creates an item of the item class and appends it, telling no one.
  TSPPlanItem* Add();
  // Adds an item with these values accepted, then notifies (or marks the change pending).
  TSPPlanItem* AddItem(const QString& resource, const QString& title, const QString& location, const QString& notes,
                       TDateTime startTime, TDateTime endTime, bool allDayEvent, bool isPrivate, TColor color,
                       TSPBusyStatus busyStatus, int32_t completion, const QString& participants);
  void Delete(int32_t index);
  void Remove(TSPPlanItem* item);
  // Raises the delete event first, then frees the item.
  void DeleteItem(TSPPlanItem* item);
  void DeleteItem(int32_t index);
  void Clear();

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  virtual void Change();

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TSPPlanItem* Items(int32_t index) const;
  int32_t IndexOf(const TSPPlanItem* item) const;
  void Exchange(int32_t index1, int32_t index2);

  void RequestItems(TDateTime startTime, TDateTime endTime);
  virtual void RequestAllItems() {}

  void Save();
  void Revert();
  void AcceptChanges();

  virtual bool CanModify() const { return !FReadOnly; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  // The images of item icons (not owned). Image lists announce neither changes nor their end,
  // so the owner clears this before it frees the list.
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* value) { FImages = value; }
  TImageList* InvertImages() const { return FInvertImages; }
  void SetInvertImages(TImageList* value) { FInvertImages = value; }

  // Makes the items of a derived class (default: TSPPlanItem).
  using TPlanItemClass = std::function<std::unique_ptr<TSPPlanItem>()>;
  void SetPlanItemClass(TPlanItemClass value);

  void RegisterChanges(TSPPlannerLink* link);
  void UnRegisterChanges(TSPPlannerLink* link);

  std::function<void(QObject* sender)> OnChange;
  TSPPlanItemEvent OnItemDelete;
  TSPPlanItemEvent OnItemChange;
  TSPRequestEvent OnRequestItems;
  TSPPlanItemEvent OnItemSave;

protected:
  virtual void ItemChange(TSPPlanItem* item);
  virtual void ItemDelete(TSPPlanItem* item);
  virtual void ItemSave(TSPPlanItem* item);
  virtual void DoRequestItems(TDateTime startTime, TDateTime endTime);

private:
  friend class TSPPlanItem;
  // From the items: a change of one, an item being freed.
  void ItemChanged(TSPPlanItem* item);
  void ItemFreed(TSPPlanItem* item);
  void ChangeOrMarkPending();

  std::vector<TSPPlannerLink*> FClients;
  std::vector<std::unique_ptr<TSPPlanItem>> FItems;
  bool FChanged = false;
  int32_t FUpdateCount = 0;
  TImageList* FImages = nullptr;
  bool FReadOnly = false;
  TPlanItemClass FPlanItemClass;
  TImageList* FInvertImages = nullptr;
};

// The source the calendar forms use.
class TSPPlannerSource : public TSPCustomSource
{
  Q_OBJECT

public:
  using TSPCustomSource::TSPCustomSource;
};
