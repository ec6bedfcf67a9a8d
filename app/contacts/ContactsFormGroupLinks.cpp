#include "app/contacts/ContactsForm.h"

#include "app/contacts/ContactGroupsDelegate.h"
#include "relations/links/TextLinks.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DrawText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "model/items/ItemText.h"
#include "model/items/ItemURL.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/GroupView.h"
#include "foundation/ui/TagText.h"
#include "richtext/TagTextConverters.h"

#include <QImage>
#include <QPainter>

// Links in the names of contact groups, found under the pointer and opened with Ctrl held, and
// the hints over links there and in the card's name line.

QString TContactsForm::GroupLinkAt(const TTreeNode& Node, QPoint Pos) const
{
  TContactGroup* Group = IsTopNode(&Node) || Node.Kind != 0 ? nullptr : NodeGroup(&Node);
  if (!Group)
    return {};
  const QString Name = Group->GetFieldByID(ContactField::GroupName);
  const QRect Rect =
    static_cast<TContactGroupsDelegate*>(GroupsVT->itemDelegate())->NameRect(GroupsVT->Model().IndexOf(&Node));
  // A name that is an address as a whole is a link along its line.
  const int Line = GroupsVT->fontMetrics().height();
  const QRect Band(Rect.left(), Rect.center().y() - Line / 2, Rect.width(), Line);
  if (Band.contains(Pos))
    if (const QString Url = ConvertToURL(TagTextToText(Name).trimmed(), false); !Url.isEmpty())
      return Url;
  QImage Canvas(1, 1, QImage::Format_RGB32);
  QPainter Painter(&Canvas);
  Painter.setFont(GroupsVT->font());
  return GetTagTextURL(Painter, Name, Rect, 0, Pos.x() - 3, Pos.y() - 2, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

QString TContactsForm::GroupHint(const TTreeNode& Node, QPoint Pos) const
{
  TContactGroup* Group = IsTopNode(&Node) || Node.Kind != 0 ? nullptr : NodeGroup(&Node);
  if (!Group || Params::Options.DisableTooltips)
    return {};
  if (const QString Hint = LinkHint(GroupLinkAt(Node, Pos)); !Hint.isEmpty())
    return Hint;
  return TruncStr(TagTextToText(Group->GetFieldByID(ContactField::GroupName)), MaxGroupHint);
}

QString TContactsForm::LinkHint(const QString& Url) const
{
  // An item of this vault is shown by its text, any other link by itself.
  if (IsZELKURL(Url) && IsURLInDB(Url, FDB))
    if (const QString Text = GetItemText(FDB, Url); !Text.isEmpty())
      return Text;
  return Url;
}

QString TContactsForm::NameLineHint(QPoint Pos) const
{
  return Params::Options.DisableTooltips ? QString() : LinkHint(ContNewNameLbl->URLAt(Pos));
}

void TContactsForm::GroupsVTCtrlClick(const TTreeNode& Node, QPoint Pos)
{
  const QString Url = GroupLinkAt(Node, Pos);
  TContactGroup* Group = NodeGroup(&Node);
  if (Url.isEmpty() || !Group)
    return;
  // A linked file that is gone: the user may take the link out of the name, keeping its text.
  const int64_t ID = Group->GetidItem();
  OpenStoredLink(Url, [this, Url, ID] {
    auto* Gone = static_cast<TContactGroup*>(FGrView->GetGroups().FindItem(ID));
    QString Name = Gone ? Gone->GetFieldByID(ContactField::GroupName) : QString();
    if (!Gone || Gone->GetReadOnly() || !RemoveLinkFromHTML(Url, Name))
      return;
    Gone->SetFieldByID(ContactField::GroupName, Name);
    Gone->Store(false);
    GroupsChanged = true;
    UpdateContacts(GetContactsSelection(false), false);
  });
}
