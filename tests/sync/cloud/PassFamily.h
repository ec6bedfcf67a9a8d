#pragma once

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <map>
#include <vector>

#include "ModelTestVault.h"
#include "PassGroupTree.h"
#include "model/items/Attachment.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"

// A vault's password family as the two-vault runs make it, change it and compare it.
namespace ZelkTest
{
inline QByteArray FamilyIcon(int Shade)
{
  QImage Image(16, 16, QImage::Format_ARGB32);
  Image.fill(qRgb(Shade, 100, 200));
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter(&Buffer, "ico").write(Image);
  return Buffer.data();
}

// Count entries "Site <n>" with title, user, password, address, a note linking the entry before
// (and a web address), the custom field "PIN", tags, a custom icon on every third, an attachment
// on every AttachEvery-th, the first entry as a related item of every tenth, and the group tree
// Money > Banks (entries 0 and 1) > Old (entry 2).
inline std::vector<int64_t> FillFamily(TModelTestVault& Vault, int Count, int AttachEvery)
{
  int32_t Pin = 0;
  {
    TPassEntryFieldList Fields(Vault.DB());
    Pin = Fields.Items(Fields.AddNewField("PIN"))->GetidField();
    Fields.Store(false);
  }
  int32_t Icons[2] = {};
  {
    TNoteIconList List(Vault.DB());
    List.LoadAll();
    for (int I = 0; I < 2; ++I)
    {
      TNoteIcon* New = List.AddNew();
      New->GetIcon().LoadFromBytes(FamilyIcon(40 + 100 * I), "ico");
      Icons[I] = New->FidNoteIcon;
    }
    List.Store(false);
  }
  std::vector<int64_t> Ids;
  TPassEntryList List(Vault.DB());
  for (int I = 0; I < Count; ++I)
  {
    TPassEntry* Entry = List.AddNew();
    TPassEntryFieldList& Defs = Entry->GetFieldDefs();
    Entry->SetField(Defs.IndexOfField(PassField::Title, true), QString("Site %1").arg(I));
    Entry->SetField(Defs.IndexOfField(PassField::UserName, true), QString("user%1").arg(I));
    Entry->SetField(Defs.IndexOfField(PassField::Password, true), QString("pw;%1\"x").arg(I));
    Entry->SetField(Defs.IndexOfField(PassField::URL, true), QString("https://site%1.org").arg(I));
    Entry->SetField(Defs.IndexOfField(Pin, true), QString::number(1000 + I));
    if (!Ids.empty())
      Entry->SetFieldHTML(Defs.IndexOfField(PassField::Notes, true),
                          QString("See <a href=\"zelk://%1/passwords/%2\">Site %3</a> and "
                                  "<a href=\"https://site%3.org/?a=1&amp;b\">its page</a>")
                            .arg(Vault.DB().DatabaseName())
                            .arg(Ids.back())
                            .arg(I - 1));
    Entry->SetTags(I % 2 ? "work" : "home, bank");
    Entry->SetIconIndex(I % 3 == 0 ? Icons[I % 2] : 7);
    if (I % 10 == 5)
      Entry->GetNonTextLinks().AddNew()->SetLink(QString("/passwords/%1").arg(Ids.front()));
    Ids.push_back(Entry->FidItem);
  }
  List.Store(false);
  for (int I = 0; I < Count; I += AttachEvery)
  {
    TAttachmentList Attachments(Vault.DB(), Ids[size_t(I)]);
    TAttachment* Item = Attachments.AddNew();
    Item->FidParent = Ids[size_t(I)];
    Item->SetFileName(QString("scan%1.pdf").arg(I));
    QByteArray Data(2000 + I, char('a' + I % 26));
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Item->LoadDataFromStream(Stream);
    Attachments.Store(false, false);
  }
  AddGroupTree(Vault, {QString::number(Ids[0]), QString::number(Ids[1])}, {QString::number(Ids[2])});
  return Ids;
}

// B changes the password of Edits entries from "Site 4" on, deletes the Deletes entries after
// them and adds Adds new ones; A tags Edits others, from "Site <Count-Edits>" on.
inline void EditFamily(TModelTestVault& A, TModelTestVault& B, int Count, int Edits, int Deletes, int Adds)
{
  const auto Number = [](const TPassEntry* Entry) {
    return Entry->FSubject.startsWith("Site ") ? Entry->FSubject.mid(5).toInt() : -1;
  };
  {
    TPassEntryList List(B.DB());
    List.LoadAll();
    std::vector<TPassEntry*> Gone;
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      const int N = Number(Entry);
      if (N >= 4 && N < 4 + Edits)
        Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Password, true), "changed in B");
      else if (N >= 4 + Edits && N < 4 + Edits + Deletes)
        Gone.push_back(Entry);
    }
    List.Store(false);
    for (TPassEntry* Entry : Gone)
      List.DeleteItem(Entry, true, nullptr, false);
    TPassEntryList Added(B.DB());
    for (int I = 0; I < Adds; ++I)
    {
      TPassEntry* New = Added.AddNew();
      New->SetField(New->GetFieldDefs().IndexOfField(PassField::Title, true), QString("New in B %1").arg(I));
    }
    Added.Store(false);
  }
  TPassEntryList List(A.DB());
  List.LoadAll();
  for (int I = 0; I < List.Count(); ++I)
    if (Number(List.Items(I)) >= Count - Edits)
      List.Items(I)->SetTags("editedA");
  List.Store(false);
}

// Everything a user sees of the password family, by names and texts rather than ids: each
// entry's fields, tags, icon picture, attachments' digests, related items and the titles its
// note links to; each group's path and members.
inline QStringList FamilyDump(TModelTestVault& Vault)
{
  QStringList Lines;
  TNoteIconList Icons(Vault.DB());
  Icons.LoadAll();
  const auto IconText = [&](int32_t id) -> QString {
    if (id < 100)
      return QString::number(id);
    const TNoteIcon* Found = Icons.FindIcon(id);
    return Found && Found->HasIcon() ? QCryptographicHash::hash(const_cast<TNoteIcon*>(Found)->GetIcon().SaveToBytes(),
                                                                 QCryptographicHash::Md5)
                                         .toHex()
                                     : "?";
  };
  TPassEntryList Entries(Vault.DB());
  Entries.LoadAll();
  std::map<int64_t, QString> Titles;
  for (int I = 0; I < Entries.Count(); ++I)
    Titles[Entries.Items(I)->FidItem] = Entries.Items(I)->FSubject;
  const auto Target = [&](const QString& Link) {
    const auto Found = Titles.find(URLExtactItemID(Link));
    // A link to an entry deleted since names a different lost id in each vault.
    return Found == Titles.end() ? QString("?") : Found->second;
  };
  for (int I = 0; I < Entries.Count(); ++I)
  {
    TPassEntry* Entry = Entries.Items(I);
    TPassEntryFieldList& Defs = Entry->GetFieldDefs();
    QStringList Values;
    for (int F = 0; F < Defs.EnabledCount(); ++F)
      if (!Entry->GetField(F).isEmpty())
        Values << Defs.Items(F)->GetName() + "=" + Entry->GetField(F);
    Values.sort();
    QStringList Linked;
    TLinkList& InText = Entry->GetLinks();
    InText.Load();
    for (int L = 0; L < InText.Count(); ++L)
      Linked << Target(InText[L]->GetLink());
    Linked.sort();
    QStringList Related;
    TLinkList& Others = Entry->GetNonTextLinks();
    Others.Load();
    for (int L = 0; L < Others.Count(); ++L)
      Related << Target(Others[L]->GetLink());
    QStringList Attachments;
    TAttachmentList List(Vault.DB(), Entry->FidItem);
    List.Load(true);
    for (int A = 0; A < List.Count(); ++A)
    {
      QBuffer Stream;
      Stream.open(QIODevice::ReadWrite);
      if (List.Get(A)->GetSize() > 0)
        List.Get(A)->StoreDataToStream(Stream);
      Attachments << List.Get(A)->GetFileName() + ":" +
                       QCryptographicHash::hash(Stream.data(), QCryptographicHash::Sha256).toHex();
    }
    Attachments.sort();
    Lines << "entry " + Values.join('|') + " tags=" + Entry->GetTags() + " icon=" + IconText(Entry->GetIconIndex()) +
               " att=" + Attachments.join(',') + " links=" + Linked.join(',') + " related=" + Related.join(',');
  }
  TPassGroupList Groups(Vault.DB());
  Groups.LoadAll();
  for (int I = 0; I < Groups.Count(); ++I)
  {
    TPassGroup* Group = Groups.Items(I);
    QString Path = Group->FSubject;
    for (const TZELKItem* Parent = Groups.FindItem(Group->GetidParent()); Parent;
         Parent = Groups.FindItem(Parent->GetidParent()))
      Path = Parent->FSubject + "/" + Path;
    QStringList Members;
    for (const QString& ID : Group->PassEntries())
      Members << Titles[ID.toLongLong()];
    Members.sort();
    Lines << "group " + Path + " = " + Members.join(',');
  }
  Lines.sort();
  return Lines;
}
}
