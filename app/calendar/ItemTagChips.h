#pragma once

class QHBoxLayout;
class QWidget;
class TDB;
class TZELKItem;

// The tag chips above the event and to-do editors: a chip per tag of the item, in Layout before
// its last entry (a stretch), showing the tag cut to 15 characters with the whole tag as its
// hint and opening the tag explorer on it; while the item can be changed, a cross beside it
// takes the tag off. Panel hides while the item has no tags.
void FillTagChips(QWidget& Panel, QHBoxLayout& Layout, TDB& DB, TZELKItem& Item, bool ReadOnly);
