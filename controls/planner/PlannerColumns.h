#pragma once

#include "foundation/text/Colors.h"

#include <QString>
#include <memory>
#include <vector>

class TSPBasePlanner;
class TSPPlannerColumns;
class TSPPlannerResources;

// A column of the planner's grid. The layout sets its pixel bounds; a column's right bound
// is the next column's left bound.
class TSPPlannerColumn
{
public:
  explicit TSPPlannerColumn(TSPPlannerColumns* collection) : FCollection(collection) {}

  const QString& Header() const { return FHeader; }
  void SetHeader(const QString& value);
  // No colour: the planner's.
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  int32_t Left() const { return FLeft; }
  int32_t Right() const { return FRight; }
  void SetBounds(int32_t left, int32_t right);

private:
  TSPPlannerColumns* FCollection;
  QString FHeader;
  TColor FBackColor = clNone;
  int32_t FImageIndex = 0;
  int32_t FLeft = 0;
  int32_t FRight = 0;
};

class TSPPlannerColumns
{
public:
  explicit TSPPlannerColumns(TSPBasePlanner* planner) : FPlanner(planner) {}

  TSPBasePlanner* Owner() const { return FPlanner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TSPPlannerColumn* Items(int32_t index) const;
  TSPPlannerColumn* Add();
  void Delete(int32_t index);
  void Clear();
  // A column's header, colour or image changed: the planner lays out and repaints.
  void Changed();

private:
  TSPBasePlanner* FPlanner;
  std::vector<std::unique_ptr<TSPPlannerColumn>> FItems;
};

// A resource (a group of rows) the planner's items belong to.
class TSPPlannerResource
{
public:
  explicit TSPPlannerResource(TSPPlannerResources* collection) : FCollection(collection) {}

  const QString& Name() const { return FName; }
  void SetName(const QString& value);
  // The name, or the item's default name when it has none.
  QString DisplayName() const;
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  TColor Color() const { return FColor; }
  // No colour is kept as the window colour.
  void SetColor(TColor value);

private:
  TSPPlannerResources* FCollection;
  QString FName;
  int32_t FImageIndex = -1;
  TColor FColor = clNone;
};

class TSPPlannerResources
{
public:
  explicit TSPPlannerResources(TSPBasePlanner* planner) : FPlanner(planner) {}

  TSPBasePlanner* Owner() const { return FPlanner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TSPPlannerResource* Items(int32_t index) const;
  TSPPlannerResource* Add();
  void Delete(int32_t index);
  void Clear();
  // A resource changed: the planner's ResourcesChange.
  void Changed();

private:
  TSPBasePlanner* FPlanner;
  std::vector<std::unique_ptr<TSPPlannerResource>> FItems;
};
