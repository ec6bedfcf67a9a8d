/*
 * Shows a hint for the password entry under the mouse. The event filter turns a mouse move over
 * the list into an index, HintText turns that into text, and an empty text cancels the hint. The
 * list layout describes the whole entry, other layouts the one field under the pointer.
 */
#include "app/passwords/PassEntryHints.h"

#include "app/passwords/PasswordsForm.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemText.h"
#include "model/items/ItemType.h"
#include "model/types/PassEntryList.h"
#include "model/views/PassEntryView.h"

#include <QMouseEvent>

TPassEntryHints::TPassEntryHints(TPasswordsForm& Form, TDB& DB) : QObject(&Form), FForm(Form), FDB(DB)
{
  Form.PassEntriesVT->viewport()->installEventFilter(this);
  // Without tracking, Qt sends moves only while a button is held, and hovering would raise no
  // hint.
  Form.PassEntriesVT->viewport()->setMouseTracking(true);
}

QString TPassEntryHints::HintText(const QModelIndex& Index) const
{
  const TTreeNode* Node = FForm.PassEntriesVT->Model().NodeOf(Index);
  if (!Node || Node->Kind != 0 || !Node->Item)
    return {};
  auto* Entry = static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item));
  if (FForm.Layout() == TPasswordsForm::lyList)
    return GetItemText(FDB, itPassEntry, false, Entry->FidItem, 0);  // secrets blanked
  const int32_t idField = FForm.PassView().GetFieldID(Index.column());
  if (idField == 0)
    return {};
  const TPassEntryField* Field = FForm.PassEntries().GetFields().FindField(idField);
  // The password field counts as masked even if its definition does not say so; an id without a
  // definition never does.
  const bool Masked = Field && (Field->GetMasked() || idField == PassField::Password);
  if (Masked && !Params::Passwords.ShowPassField)
    return {};
  return FForm.PassView().GetFieldText(*Entry, idField, false);
}

bool TPassEntryHints::eventFilter(QObject* watched, QEvent* event)
{
  if (Params::Options.DisableTooltips)
    return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::MouseMove)
  {
    auto* Move = static_cast<QMouseEvent*>(event);
    const QModelIndex Index = FForm.PassEntriesVT->indexAt(Move->position().toPoint());
    const QString Text = Index.isValid() ? HintText(Index) : QString();
    if (Text.isEmpty())
      CancelHint();
    else
      SetHint(Move->globalPosition().toPoint() + QPoint(8, 16), Text);
  }
  else if (event->type() == QEvent::Leave || event->type() == QEvent::ToolTip)
  {
    if (event->type() == QEvent::Leave)
      CancelHint();
    // True swallows the tool tip event; a Leave gives false, so the viewport still handles it.
    return event->type() == QEvent::ToolTip;  // the model's own tool tips would show the value
  }
  return QObject::eventFilter(watched, event);
}
