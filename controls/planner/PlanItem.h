#pragma once

#include "controls/planner/PlannerTypes.h"
#include "foundation/core/DateTime.h"
#include "foundation/text/Colors.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TSPCustomSource;

// The image indexes shown on a plan item. The capacity grows and shrinks in steps of eight,
// as the stored form of the list expects.
class TSPPlanIcons
{
public:
  static constexpr int32_t CapacityStep = 8;

  TSPPlanIcons();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FArraySize; }
  int32_t Item(int32_t index) const;
  void SetItem(int32_t index, int32_t value);
  // Appends an index; its position.
  int32_t Add(int32_t value);
  void Delete(int32_t index);
  void Clear();
  bool HasIcon(int32_t value) const;
  void Assign(const TSPPlanIcons& source);

  std::function<void()> OnChange;

private:
  void Changed();
  void CheckIndex(int32_t index) const;

  int32_t FCount = 0;
  int32_t FArraySize = 0;
  std::vector<int32_t> FIcons;
};

// One calendar event or to-do as the planner shows it. The source that owns it hears of
// every change; the saved fields are the values last accepted, which Revert brings back.
class TSPPlanItem
{
public:
  TSPPlanItem();
  virtual ~TSPPlanItem();
  TSPPlanItem(const TSPPlanItem&) = delete;
  TSPPlanItem& operator=(const TSPPlanItem&) = delete;

  // Copies the item's scheduling fields and texts, accepts them, then copies the icons; the
  // caller's data, hint, read-only flag, categories, forced order and corner button stay.
  virtual void Assign(const TSPPlanItem* source);

  TSPCustomSource* Source() const { return FSource; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& value);
  const QString& Location() const { return FLocation; }
  void SetLocation(const QString& value);
  const QString& Participants() const { return FParticipants; }
  void SetParticipants(const QString& value);
  const QString& Notes() const { return FNotes; }
  void SetNotes(const QString& value);
  bool AllDayEvent() const { return FAllDayEvent; }
  void SetAllDayEvent(bool value);
  TDateTime StartTime() const { return FStartTime; }
  // The end follows a start moved past it.
  void SetStartTime(TDateTime value);
  TDateTime EndTime() const { return FEndTime; }
  // An end before the start becomes the start.
  void SetEndTime(TDateTime value);
  double Duration() const { return FEndTime - FStartTime; }
  TSPPlanIcons& Icons() { return *FIcons; }
  const TSPPlanIcons& Icons() const { return *FIcons; }
  void SetIcons(const TSPPlanIcons& value);
  TColor Color() const { return FColor; }
  // No colour is kept as the window colour.
  void SetColor(TColor value);
  bool IsPrivate() const { return FIsPrivate; }
  void SetIsPrivate(bool value);
  const QString& Resource() const { return FResource; }
  void SetResource(const QString& value);
  TSPBusyStatus BusyStatus() const { return FBusyStatus; }
  void SetBusyStatus(TSPBusyStatus value);
  // A percentage; -1 for an item that has none.
  int32_t Completion() const { return FCompletion; }
  void SetCompletion(int32_t value);
  // The caller's object for this item; not owned.
  void* Data() const { return FData; }
  void SetData(void* value) { FData = value; }
  bool Modified() const { return FModified; }
  // The text shown while the pointer rests on the item; one given by a source is made when it is
  // first asked for, since a view draws many items whose hints are never shown.
  const QString& Hint() const;
  void SetHint(const QString& value);
  void SetHintSource(std::function<QString()> value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // Where the views last drew the item, its text and its corner button.
  const QRect& DrawRect() const { return FDrawRect; }
  void SetDrawRect(const QRect& value) { FDrawRect = value; }
  const QString& DrawText() const { return FDrawText; }
  void SetDrawText(const QString& value) { FDrawText = value; }
  int32_t CornerButtonImageIndex() const { return FCornerButtonImageIndex; }
  void SetCornerButtonImageIndex(int32_t value);
  const QRect& CornerButtonRect() const { return FCornerButtonRect; }
  void SetCornerButtonRect(const QRect& value) { FCornerButtonRect = value; }
  // An explicit order among overlapping items; 0 leaves it to the titles.
  int32_t ForcedOrder() const { return FForcedOrder; }
  void SetForcedOrder(int32_t value) { FForcedOrder = value; }
  bool IsToDo() const { return FIsToDo; }
  void SetIsToDo(bool value) { FIsToDo = value; }

  int32_t AddCategory(const QString& name, TColor color);
  int32_t CategoriesCount() const { return static_cast<int32_t>(FCategories.size()); }
  void ClearCategories() { FCategories.clear(); }
  const QString& CategoryName(int32_t index) const;
  TColor CategoryColor(int32_t index) const;

  // Tells the source: its item event, then its change (only marked while it is updating).
  void Change();
  // Shifts start and end by a number of days.
  void MoveBy(double value);
  void AcceptChanges();
  void Revert();
  // Hands the item to the source's save event, then accepts it.
  void Save();
  // Asks the source to delete (and free) the item.
  void Delete();

private:
  friend class TSPCustomSource;
  template <typename T, typename V>
  void SetField(T& field, const V& value);

  struct TCategory
  {
    QString Name;
    TColor Color = clNone;
  };

  TSPCustomSource* FSource = nullptr;
  bool FAllDayEvent = false;
  void* FData = nullptr;
  QString FTitle;
  QString FNotes;
  QString FLocation;
  TDateTime FEndTime;
  TDateTime FStartTime;
  std::unique_ptr<TSPPlanIcons> FIcons;
  TColor FColor = clNone;
  bool FIsPrivate = false;
  QString FResource;
  TSPBusyStatus FBusyStatus = bsFree;
  int32_t FCompletion = -1;
  bool FSavedAllDayEvent = false;
  QString FSavedTitle;
  QString FSavedNotes;
  TDateTime FSavedEndTime;
  TDateTime FSavedStartTime;
  TColor FSavedColor = clNone;
  bool FSavedIsPrivate = false;
  QString FSavedResource;
  TSPBusyStatus FSavedBusyStatus = bsFree;
  bool FModified = false;
  mutable QString FHint;
  mutable std::function<QString()> FHintSource;
  bool FReadOnly = false;
  QRect FDrawRect;
  QRect FCornerButtonRect;
  QString FDrawText;
  int32_t FForcedOrder = 0;
  int32_t FCornerButtonImageIndex = -1;
  std::vector<TCategory> FCategories;
  bool FIsToDo = false;
  QString FParticipants;
};
