/*
 * Keeps a find box's recent entries in step with the shared list, adding its text when the focus
 * leaves or on request.
 */
#include "controls/PassFindHistory.h"

#include "controls/SearchEdit.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"

void AttachPassFind(TMySearchEdit* box)
{
  box->SetListItems(Params::PassFind);
  box->OnExit = [](TMySearchEdit* sender) { AddPassFind(sender); };
}

void AddPassFind(TMySearchEdit* box)
{
  AddToHistory(Params::PassFind, box->text());
  box->SetListItems(Params::PassFind);
}
