// The compose window's sending identity with its signature and receipt request, its recipients
// with their completion and collected addresses, and its subject box.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "controls/TagsFrame.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/HTMLText.h"
#include "mail/AddressCompletion.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ManageSubjectsDialog.h"
#include "mail/ui/MessageEditForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/SelContEmailDialog.h"

namespace
{
constexpr int ReplyCaptionText = /*lang*/ 6231;
constexpr int NewMessageCaptionText = /*lang*/ 6200;
// GetCollAdr writes a new collected contact's address by this field ID, while its search reads
// fields by position.
constexpr int EMailFieldID = 5;

// RemoveCurrentSignature finds the HTML block by these exact texts. If either marker is gone from
// the body, the old block is left where it is and the placeholder goes to the end.
const QString SignatureStart = QStringLiteral("<!--signature_start-->");
const QString SignatureEnd = QStringLiteral("<!--signature_end-->");

// The collected contacts' entries, "Name <address>", one per e-mail field.
QStringList EmailEntries(TContact& Contact)
{
  QStringList Entries;
  // The smaller count bounds the index on both sides: with 6 enabled definitions and a contact of
  // 4 fields, only 0 to 3 are read. An empty FSubject leaves a leading space, which trimmed()
  // takes off.
  const int Enabled = std::min(Contact.GetFieldDefs().EnabledCount(), Contact.FieldCount());
  for (int I = 0; I < Enabled; ++I)
    if (const QString Field = Contact.GetField(I); MailContacts::IsEmail(Field))
      Entries << QStringLiteral("%1 <%2>").arg(Contact.FSubject, Field).trimmed();
  return Entries;
}
}

// Leaves SignaturePlaceholder in the body whether or not an old signature was found, so a later
// AddSignature has to resolve it. In text mode it must run while GetSignature() still gives the
// signature that stands in the body.
void TMessageEditForm::RemoveCurrentSignature()
{
  if (FTextMode)
  {
    // The old identity's text, where it stands last; else the placeholder goes at the end.
    const QString Old = HasSignature() ? GetSignature().replace(QLatin1String("\r\n"), QLatin1String("\n")) : QString();
    // toPlainText() separates lines with a bare line feed, so a signature with CRLF would not be
    // found without the conversion above.
    QString Text = TextEd->toPlainText();
    const qsizetype At = Old.trimmed().isEmpty() ? -1 : Text.lastIndexOf(Old.trimmed());
    if (At >= 0)
      Text.replace(At, Old.trimmed().size(), SignaturePlaceholder);
    else
      Text += SignaturePlaceholder;
    SetText(Text);
    return;
  }
  TComposeHTMLEdit* Editor = GetHTMLEd();
  QString Html = Editor->InnerHTML();
  const qsizetype Start = Html.indexOf(SignatureStart);
  // The end marker is looked for only behind the start marker. The span replaced includes both:
  // with Start 100, End 150 and an end marker of 20 characters, 70 characters go.
  const qsizetype End = Start < 0 ? -1 : Html.indexOf(SignatureEnd, Start);
  if (End >= 0)
    Html.replace(Start, End + SignatureEnd.size() - Start, SignaturePlaceholder);
  else
    // The user took the block out: the new signature goes at the end, once.
    Html += SignaturePlaceholder;
  Editor->SetInnerHTML(Html);
}

// Second half of the swap: puts the current signature, or what stands for none, where
// RemoveCurrentSignature left the placeholder. Plain text without a placeholder stays untouched.
void TMessageEditForm::AddSignature()
{
  if (FTextMode)
  {
    QString Text = TextEd->toPlainText();
    QString Signature =
      HasSignature() ? GetSignature().replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed() : QString();
    const qsizetype At = Text.indexOf(SignaturePlaceholder);
    if (At < 0)
      return;
    // "Hi", placeholder, "Bye" on one line with the signature "Ann" becomes three lines. With no
    // signature and no quote, a placeholder on its own line between the two loses one line feed,
    // leaving "Hi" and "Bye" on adjacent lines. That removal happens behind the placeholder, so At
    // stays valid for the replace.
    const qsizetype After = At + SignaturePlaceholder.size();
    // The signature stands on lines of its own, whatever the text around the placeholder.
    if (!Signature.isEmpty())
    {
      if (At > 0 && Text[At - 1] != u'\n')
        Signature.prepend(u'\n');
      if (After < Text.size() && Text[After] != u'\n')
        Signature.append(u'\n');
    }
    else if (!FQuoteBegin.isEmpty())
      Signature = QStringLiteral("\n");
    else if (At > 0 && Text[At - 1] == u'\n' && After < Text.size() && Text[After] == u'\n')
      // The line the signature stood on goes with it.
      Text.remove(After, 1);
    Text.replace(At, SignaturePlaceholder.size(), Signature);
    SetText(Text);
    return;
  }
  TComposeHTMLEdit* Editor = GetHTMLEd();
  QString Html = Editor->InnerHTML();
  // Without a signature a reply keeps one line break above its quote.
  const QString Signature = HasSignature() ? GetSignature() : FReplyType != rtNone ? QStringLiteral("<br>") : QString();
  // An empty Signature simply deletes the placeholder, which is the case for a new message without
  // a signature.
  Html.replace(SignaturePlaceholder, Signature);
  Editor->SetInnerHTML(Html);
}

void TMessageEditForm::FromCBChange()
{
  TMailIdentity* Identity = SelectedIdentity();
  TMessage* Message = Message0();
  // Both IDs must match to count as the same identity. Going on for an unchanged choice would
  // rewrite the body and mark the message modified for nothing.
  if (!Identity || !Message || (Identity->GetidIdentity() == FidIdentity && Identity->GetidAccount() == FidAccount))
    return;
  // Both folder tests compare with the old account's special folders, so they are taken before
  // FAccount is replaced below.
  FTemplate = FAccount && Message->GetidFolder() == FAccount->GetSpecialFolders(mftTemplates);
  const bool InDrafts = FAccount && Message->GetidFolder() == FAccount->GetSpecialFolders(mftDrafts);
  RemoveCurrentSignature();
  FidAccount = Identity->GetidAccount();
  FAccount = Accounts().FindAccount(FidAccount);
  FidIdentity = Identity->GetidIdentity();
  // An account whose folder list is still empty gets it loaded before its special folders are
  // asked for.
  if (FAccount && FAccount->GetFolders().Count() == 0)
    FAccount->LoadFolders();
  if (FAccount)
  {
    // A draft or template moves to the matching folder of the new account; a message in another
    // folder keeps its folder ID.
    Message->SetidAccount(FidAccount);
    if (FTemplate)
      Message->SetidFolder(FAccount->GetSpecialFolders(mftTemplates));
    else if (InDrafts)
      Message->SetidFolder(FAccount->GetSpecialFolders(mftDrafts));
  }
  AddSignature();
  FModified = true;
  SetReceipt(Identity);
}

void TMessageEditForm::RecipBtnClick()
{
  if (!Params::IsItemEnabled(itContact))
    return;
  for (TTagsFrame* Field : {ToTF, CcTF, BccTF})
    Field->EndEdit();
  // Read only after EndEdit, so no field has an edit still open. The dialog works on these copies,
  // and the fields stay as they are when it returns false.
  QString To = ToTF->GetTags();
  QString Cc = CcTF->GetTags();
  QString Bcc = BccTF->GetTags();
  if (!SelectContactEmails(this, FDB, To, Cc, Bcc, false))
    return;
  ToTF->SetTags(To);
  CcTF->SetTags(Cc);
  BccTF->SetTags(Bcc);
  // Panels are opened here but not closed: one already visible stays so even when its list comes
  // back empty, and a hidden one appears once it has recipients.
  CcPan->setVisible(CcPan->isVisible() || !Cc.isEmpty());
  BccPan->setVisible(BccPan->isVisible() || !Bcc.isEmpty());
  MessageChange();
}

void TMessageEditForm::LoadCompletionSources()
{
  FContEmails.clear();
  TContactList Contacts(FDB, 0, false, false);
  Contacts.LoadAll();
  for (int I = 0; I < Contacts.Count(); ++I)
    if (!Contacts.Items(I)->FSubject.isEmpty())
      FContEmails << EmailEntries(*Contacts.Items(I));
  FContEmails.sort(Qt::CaseInsensitive);

  FCollAdrGroups = std::make_unique<TContactList>(FDB, 0, true, true);
  FCollAdrGroups->LoadAll();
  // FCollEmailContacts points at contacts held by this list, so the list is kept as a member, and
  // replacing it requires rebuilding those pointers as done below.
  FCollAdrs = std::make_unique<TContactList>(FDB, 0, true, false);
  FCollAdrs->LoadAll();
  // Sorted, each text once (letter case aside), with the contact it came from.
  QList<std::pair<QString, TContact*>> Entries;
  for (int I = 0; I < FCollAdrs->Count(); ++I)
    for (const QString& Entry : EmailEntries(*FCollAdrs->Items(I)))
      Entries.append({Entry, FCollAdrs->Items(I)});
  // Sorting makes equal texts neighbours, so comparing with the last one kept is enough to drop
  // repeats. Being stable, it lets the contact loaded first win.
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const auto& A, const auto& B) { return A.first.compare(B.first, Qt::CaseInsensitive) < 0; });
  FCollEmails.clear();
  FCollEmailContacts.clear();
  for (const auto& [Text, Contact] : Entries)
    if (FCollEmails.isEmpty() || FCollEmails.last().compare(Text, Qt::CaseInsensitive) != 0)
    {
      FCollEmails << Text;
      FCollEmailContacts << Contact;
    }
}

void TMessageEditForm::EdGetStrings(const QString& Typed, QStringList& Strings)
{
  QSet<int64_t> Members;
  // The account's collected group is told by its account.
  for (int I = 0; FCollAdrGroups && I < FCollAdrGroups->Count(); ++I)
    if (FCollAdrGroups->Items(I)->GetidAccount() == FidAccount)
    {
      auto* Group = static_cast<TContactGroup*>(FCollAdrGroups->Items(I));
      for (const QString& ID : Group->GetLoadedContacts())
        Members.insert(ID.toLongLong());
      break;
    }
  QList<TCollectedEntry> Collected;
  // FCollEmails and FCollEmailContacts run in parallel: the same index gives a text and its
  // contact.
  for (int I = 0; I < FCollEmails.size(); ++I)
    Collected.append({FCollEmails[I], FCollEmailContacts[I]->GetidItem()});
  Strings = CompletionEntries(Typed, Collected, Members, FContEmails);
}

// Finds the collected group of the current account, or creates and stores one.
// LoadCompletionSources must have run before, since the list is used without a null check.
TContact* TMessageEditForm::GetCollAdrGroup()
{
  for (int I = 0; I < FCollAdrGroups->Count(); ++I)
    if (FCollAdrGroups->Items(I)->GetidAccount() == FidAccount)
      return FCollAdrGroups->Items(I);
  auto* Group = static_cast<TContactGroup*>(FCollAdrGroups->AddNew());
  Group->SetidAccount(FidAccount);
  Group->Store(false);
  return Group;
}

// Returns null for an empty address and for one already among the user's own contacts, which
// AddToCollAdr then skips. Otherwise it gives the collected contact with that address, or a new
// one that StoreCollAdr has to save.
TContact* TMessageEditForm::GetCollAdr(const TMailAddress& Address)
{
  if (Address.Address.isEmpty())
    return nullptr;
  const QString Name = Address.Name.isEmpty() ? Address.Address : Address.Name;
  // The brackets make the whole address match; without them it would also be found as the tail of
  // a longer one.
  const QString Bracketed = u'<' + Address.Address + u'>';
  for (const QString& Entry : FContEmails)
    if (Entry.contains(Bracketed, Qt::CaseInsensitive))
      return nullptr;
  for (int I = 0; I < FCollAdrs->Count(); ++I)
  {
    TContact* Contact = FCollAdrs->Items(I);
    const int Enabled = std::min(Contact->GetFieldDefs().EnabledCount(), Contact->FieldCount());
    for (int F = 0; F < Enabled; ++F)
      if (Contact->GetField(F).compare(Address.Address, Qt::CaseInsensitive) == 0)
      {
        // Only a missing name, or one that merely repeats the address, is replaced; a real name is
        // kept.
        if (Contact->FSubject.isEmpty() || Contact->FSubject == Address.Address)
          Contact->SetFullName(Name);
        return Contact;
      }
  }
  TContact* Contact = FCollAdrs->AddNew();
  Contact->SetFullName(Name);
  Contact->SetFieldByID(EMailFieldID, Address.Address);
  return Contact;
}

void TMessageEditForm::AddToCollAdr(TContact& Group, const QList<TMailAddress>& Addresses)
{
  // The cast is unchecked, so Group must really be a TContactGroup, as the one from
  // GetCollAdrGroup is.
  auto& Members = static_cast<TContactGroup&>(Group);
  Members.GetLoadedContacts();
  for (const TMailAddress& Address : Addresses)
    if (TContact* Contact = GetCollAdr(Address))
      Members.AddContact(QString::number(Contact->GetidItem()));
}

void TMessageEditForm::StoreCollAdr(TContact& Group)
{
  // Contacts are stored before the group's member list, which refers to them by ID.
  for (int I = 0; I < FCollAdrs->Count(); ++I)
    FCollAdrs->Items(I)->Store(false);
  static_cast<TContactGroup&>(Group).StoreContacts(false);
}

void TMessageEditForm::SubjectCBChange()
{
  const QString Subject = SubjectCB->currentText();
  if (!Subject.isEmpty())
    setWindowTitle(Subject);
  else
    setWindowTitle(GetLangStr(FReplyType != rtNone ? ReplyCaptionText : NewMessageCaptionText));
  if (!FShowing)
    FModified = true;
}

void TMessageEditForm::SubjectCBDropDown()
{
  // Read before clear() and put back after setCurrentIndex(), as both change the text of the edit
  // line.
  const QString Subject = SubjectCB->currentText();
  int Selected = -1;
  const QStringList Entries = SubjectDropDownEntries(Subject, Selected);
  const bool WasShowing = FShowing;
  // Filling the list changes nothing the user wrote.
  FShowing = true;
  SubjectCB->blockSignals(true);
  SubjectCB->clear();
  SubjectCB->addItems(Entries);
  SubjectCB->setCurrentIndex(Selected);
  SubjectCB->setEditText(Subject);
  SubjectCB->blockSignals(false);
  FShowing = WasShowing;
  // SubjectCBActivated needs this index to restore the subject, because choosing the last entry
  // overwrites the edit line.
  FLastSubjIndex = Selected;
}

void TMessageEditForm::SubjectCBActivated(int Index)
{
  // In an empty list count() - 1 is -1, so an Index of -1 would pass as the last entry without the
  // second test.
  if (Index == SubjectCB->count() - 1 && Index >= 0)
  {
    // The last entry opens the dialog; the subject stays as it was.
    const QString Subject = FLastSubjIndex >= 0 ? SubjectCB->itemText(FLastSubjIndex) : QString();
    SubjectCB->setEditText(Subject);
    ManageSubjects(this);
    // Refills the list after the dialog. It takes the subject from the edit line, which is why the
    // text was restored first.
    SubjectCBDropDown();
    SubjectCB->setEditText(Subject);
    return;
  }
  MessageChange();
}
