#pragma once

#include "foundation/text/Colors.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

// One displayed tab. The layout writes RawRect, Row and the cached face size; the owner's
// pages or items give the rest on every rebuild.
class TZELKTabData
{
public:
  QString Caption;  // lines separated by CR LF; an '&' introduces an accelerator
  TColor Color = clBtnFace;
  int DisabledIndex = -1;
  bool Enabled = true;
  QString Hint;
  int ImageIndex = -1;
  QRect RawRect;  // along the strip in x, across it in y; see TZELKCustomTabControl
  bool Visible = true;
  int Row = 0;                // 0 = the row next to the card
  QSize TabFaceExtent{0, 0};  // (0, 0) = not measured yet

  // Copies what the owner gives, never the layout's results.
  void Assign(const TZELKTabData& source);
};

// Owns its tabs.
class TZELKTabDataList
{
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TZELKTabData& operator[](int index) const { return *FItems.at(index); }
  TZELKTabData* GetItem(int index) const { return FItems.at(index).get(); }
  // Replaces (and frees) the item at index.
  void SetItem(int index, std::unique_ptr<TZELKTabData> value);
  TZELKTabData& Add(std::unique_ptr<TZELKTabData> item = std::make_unique<TZELKTabData>());
  TZELKTabData& Insert(int index, std::unique_ptr<TZELKTabData> item);
  void Delete(int index);
  void Clear() { FItems.clear(); }
  TZELKTabData* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
  TZELKTabData* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  int IndexOf(const TZELKTabData* item) const;
  // Frees the item; answers its former index or -1.
  int Remove(const TZELKTabData* item);
  void Move(int curIndex, int newIndex);
  // A deep copy of the other list.
  void Assign(const TZELKTabDataList& source);

private:
  std::vector<std::unique_ptr<TZELKTabData>> FItems;
};
