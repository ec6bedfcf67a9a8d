/*
 * Loads and sorts the password groups and packs them as a picker's source.
 */
#include "controls/PassGroupPicker.h"

#include "model/types/PassGroupList.h"
#include "model/views/PassGroupView.h"

TTreeFormSource MakePassGroupPickerSource(TDB& DB)
{
  auto View = std::make_unique<TPassGroupView>(DB);
  TPassGroupList& Groups = View->GetGroups();
  Groups.LoadAll();
  View->Sort();
  TTreeFormSource Source;
  Source.Kind = tfkPassGroup;
  Source.Items.reserve(Groups.Count());
  for (int I = 0; I < Groups.Count(); ++I)
    Source.Items.push_back(Groups.Items(I));
  Source.GetText = [](const ITreeItem& Item) { return static_cast<const TPassGroup&>(Item).GetShortText(); };
  // Moving the pointer leaves the view in place, so the items gathered above stay valid with
  // Source.
  Source.View = std::move(View);
  return Source;
}
