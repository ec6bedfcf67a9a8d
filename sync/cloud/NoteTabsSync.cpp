#include "sync/cloud/NoteTabsSync.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <limits>
#include <memory>
#include <optional>

#include "foundation/core/ItemID.h"
#include "foundation/crypto/Sha256Sum.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/SyncInfo.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/RTFLinkFields.h"
#include "richtext/NoteBodyHTML.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/LinksSync.h"

namespace
{
using namespace CloudFiles;
using namespace CloudNoteTabs;

using CloudRows::Flag;
using CloudRows::Partner;

constexpr int BodyMissingText = /*lang*/ 4390;
constexpr int BodyDamagedText = /*lang*/ 4391;
constexpr int NoteNotInCloudText = /*lang*/ 4392;
constexpr int BodyUnreadableText = /*lang*/ 4393;

const QString HTMLExt = QStringLiteral(".html");
const QString RTFExt = QStringLiteral(".rtf");
const QString TextExt = QStringLiteral(".txt");

QString RowText(const TWDNoteTab& Row)
{
  return CSVRow({QString::number(Row.ID), QString::number(Row.idNote), DateText(Row.LastChanged),
                 QuotedStr(Row.Name), Flag(Row.IsPrivate), QString::number(Row.Color), QString::number(Row.Index),
                 Flag(Row.ReadOnly), Row.TextSum, Row.FormatedSum});
}

QString Named(int Text, const QString& File)
{
  return GetLangStr(Text).replace(QLatin1String("%s"), QString::fromLatin1(Folder) + u'/' + File);
}

// The body files the rows name, when every row names its own by its sum; nothing otherwise
// (rows of older versions, which name none).
std::optional<QStringList> NamedFiles(const std::vector<TWDNoteTab>& Rows)
{
  QStringList Files;
  for (const TWDNoteTab& Row : Rows)
  {
    if (Row.FormatedSum.isEmpty() && Row.TextSum.isEmpty())
      return std::nullopt;
    if (!Row.FormatedSum.isEmpty())
      Files << QString::number(Row.ID) + HTMLExt;
    if (!Row.TextSum.isEmpty())
      Files << QString::number(Row.ID) + TextExt;
  }
  return Files;
}

// Whether the listing holds every one of Named.
bool HoldsAll(const QStringList& Listed, const QStringList& Named)
{
  QSet<QString> Held;
  for (const QString& Name : Listed)
    Held.insert(Name.toLower());
  return std::all_of(Named.begin(), Named.end(), [&](const QString& Name) { return Held.contains(Name.toLower()); });
}

class TNoteTabsKind : public TCloudItemsKind<TWDNoteTab, TNoteTab>
{
public:
  TNoteTabsKind(TNoteList& Notes, const TSyncInfoList& Records, const TSyncInfoList& NotePairs, ICloudStore& Store,
                TWDLinkList& Links, QStringList& SyncIDs, const TCloudMergeSettings& Settings)
    : TCloudItemsKind(0), FNotes(Notes), FRecords(Records), FNotePairs(NotePairs), FStore(Store), FLinks(Links),
      FSyncIDs(SyncIDs), FSettings(Settings)
  {
    // A tab takes part once its note is in the cloud, or when a record pairs it already.
    for (int I = 0; I < Notes.Count(); ++I)
    {
      TNote* Note = Notes.Items(I);
      const bool Paired = Partner(&NotePairs, Note->FidItem, true) != 0;
      for (int T = 0; T < Note->GetTabs().Count(); ++T)
        if (TNoteTab* Tab = Note->GetTabs().Items(T); Paired || Records.IndexOfSyncInfo(true, Tab->FidItem) >= 0)
          FItems.push_back(Tab);
    }
  }

  // The rows with the folder's files. A row of a note without a pair here, that no record
  // names, is another vault's and waits in the file.
  void SetRemote(std::vector<TWDNoteTab> Rows, const QStringList& Files)
  {
    for (const QString& Name : Files)
      FFiles.insert(Name.toLower());
    SetRowsAside(std::move(Rows), [this](const TWDNoteTab& Row) {
      return Partner(&FNotePairs, Row.idNote, false) == 0 && FRecords.IndexOfSyncInfo(false, Row.ID) < 0;
    });
  }

  // Bodies still on their way are waited for (their outcome no longer matters: the merge ended
  // without writing the rows).
  ~TNoteTabsKind() override
  {
    try
    {
      if (!FSending.empty())
        FStore.FinishQueued(Folder);
    }
    catch (const std::exception&)
    {
      // Nothing names the files; they are sent again.
    }
  }

  // Rows of tabs whose new row the cloud must not get (their body never arrived) are left out.
  std::vector<TWDNoteTab> Sent(std::vector<TWDNoteTab> Rows) const
  {
    std::erase_if(Rows, [this](const TWDNoteTab& Row) { return FUnsentNew.contains(Row.ID); });
    return WithAside(std::move(Rows));
  }

  // Whether this run left the folder as it found it and fetched nothing from it.
  bool FolderUntouched() const { return !FTouched && !FFetched; }

  QString Noun() const override { return QStringLiteral("NoteTab"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  // Reports name the note too: its tabs are "Page 1" more often than not.
  QString Title(TLocal Item) const override
  {
    return Tab(Item)->GetNote()->FSubject + QStringLiteral(": ") + Tab(Item)->FSubject;
  }
  QString LocalName(TLocal Item) const override { return Tab(Item)->FSubject; }
  // The same name in notes that are a pair.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    return Row(Record)->Name == Tab(Item)->FSubject &&
           Row(Record)->idNote == Partner(&FNotePairs, Tab(Item)->GetNote()->FidItem, true);
  }
  // A row whose body exists only as an older version's RTF, or whose body file is gone, is sent
  // again by a vault that holds the tab.
  bool RemoteNeedsResend(TRemote Record) const override
  {
    const TWDNoteTab* From = Row(Record);
    const QString Base = QString::number(From->ID);
    const bool Sums = !From->FormatedSum.isEmpty() || !From->TextSum.isEmpty();
    return (!Sums && !HasFile(Base + HTMLExt) && HasFile(Base + RTFExt)) ||
           (!From->FormatedSum.isEmpty() && !HasFile(Base + HTMLExt)) ||
           (!From->TextSum.isEmpty() && !HasFile(Base + TextExt));
  }
  void DiscardNewFiles() override
  {
    for (const QString& Name : FNewFiles)
    {
      FTouched = true;
      FStore.DeleteFile(Folder, Name);
    }
    FNewFiles.clear();
  }
  TRemote AddRemote() override
  {
    TRemote Made = AddRow64();
    FAddedRows.insert(Made);
    return Made;
  }
  void RemoveRemote(TRemote Record) override
  {
    const QString Base = QString::number(Row(Record)->ID);
    for (const QString& Ext : {TextExt, HTMLExt, RTFExt})
      DeleteFile(Base + Ext);
    FLinks.DeleteLinks(Base);
    TCloudRowsKind::RemoveRemote(Record);
  }

  int64_t LocalID(TLocal Item) const override { return Tab(Item)->FidItem; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Tab(Item)->FLastChanged; }
  TLocal AddLocal() override { return nullptr; }
  // A new tab of the row's note; none while the note has no pair here.
  TLocal AddLocalFor(TRemote Record) override
  {
    const int64_t idNote = Partner(&FNotePairs, Row(Record)->idNote, false);
    TNote* Note = idNote == 0 ? nullptr : static_cast<TNote*>(FNotes.FindItem(idNote));
    if (!Note)
      return nullptr;
    TNoteTab* Made = Note->GetTabs().AddNew();
    FBodyLoaded.insert(Made);
    FLocalSums.remove(Made);
    FItems.push_back(Made);
    return Made;
  }
  void DiscardNewLocal(TLocal Item) override
  {
    TNoteTab* Made = Tab(Item);
    DropLocal(Item);
    FBodyLoaded.remove(Made);
    FLocalSums.remove(Made);
    TNoteTabList& Tabs = Made->GetNote()->GetTabs();
    Tabs.DropFromList(Tabs.IndexOfItem(Made->FidItem));
  }
  // To the trash with its note's other deleted tabs.
  void DeleteLocal(TLocal Item) override
  {
    TNoteTab* Gone = Tab(Item);
    DropLocal(Item);
    FBodyLoaded.remove(Gone);
    FLocalSums.remove(Gone);
    Gone->GetTabList()->DeleteItem(Gone, true, nullptr, true);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDNoteTab* From = Row(Record);
    TNoteTab* To = Tab(Item);
    // The body first: a tab changes only once its body arrived whole.
    const TNoteBody Body = FetchBody(*From);
    LoadBody(To);
    To->SetStatusReadOnly(false);
    To->SetSubject(From->Name);
    To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    To->SetColor(static_cast<uint32_t>(From->Color));
    To->SetIndex(From->Index);
    SetBody(To, Body);
    To->SetStatusReadOnly(From->ReadOnly);
    FCloudBody.insert(To, CloudBody(*From));
    TLinkList& Related = To->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(FLinks, QString::number(From->ID), Related);
    FSyncIDs << QString::number(To->FidItem);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TNoteTab* From = Tab(Item);
    TWDNoteTab* To = Row(Record);
    const int64_t idNote = Partner(&FNotePairs, From->GetNote()->FidItem, true);
    if (idNote == 0)
      throw ECloudItemUnavailable(GetLangStr(NoteNotInCloudText));
    LoadBody(From);
    QueueBody(From, To);
    To->idNote = idNote;
    To->Name = From->FSubject;
    To->IsPrivate = From->GetStatus() == isPrivate;
    To->Color = static_cast<int32_t>(From->FColor);
    To->Index = From->FIndex;
    To->ReadOnly = From->GetStatusReadOnly();
    To->LastChanged = From->FLastChanged;
    if (FSending.empty() || FSending.back().Row != To)
      FCloudBody.insert(From, CloudBody(*To));
    TLinkList& Related = From->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(Related, QString::number(To->ID), FLinks);
  }

  // The name, the flags, the colour, the place and the body, each a value of its own. The body
  // is held in two forms, the vault's RTF and the cloud's file, which cannot be compared: its
  // value here is a sum of the vault's form, and the sum of the cloud's file the pair was last
  // matched with is kept beside it ("cbody"), so that each side tells its own change.
  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    TNoteTab* From = Tab(Item);
    LoadBody(From);
    TSyncFingerprint::TValues Values = Common(From->FSubject, From->GetStatus() == isPrivate,
                                              static_cast<int32_t>(From->FColor), From->FIndex,
                                              From->GetStatusReadOnly());
    Values.insert(QStringLiteral("body"), LocalBody(From));
    if (const auto Known = FCloudBody.constFind(From); Known != FCloudBody.constEnd())
      Values.insert(QStringLiteral("cbody"), *Known);
    return Values;
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    const TWDNoteTab* From = Row(Record);
    TSyncFingerprint::TValues Values = Common(From->Name, From->IsPrivate, From->Color, From->Index, From->ReadOnly);
    Values.insert(QStringLiteral("body"), CloudBody(*From));
    Values.insert(QStringLiteral("cbody"), CloudBody(*From));
    return Values;
  }
  bool ValueKept(TRemote Record, TLocal Item, const QString& Key, const TSyncFingerprint& Base, bool& LocalKept,
                 bool& CloudKept) const override
  {
    if (Key == QLatin1String("cbody"))
    {
      LocalKept = CloudKept = true;
      return true;
    }
    if (Key != QLatin1String("body"))
      return false;
    const QString Local = LocalBody(Tab(Item));
    const QString Cloud = CloudBody(*Row(Record));
    if (Base.HasKeys())
    {
      LocalKept = Base.Held(Key, &Local);
      CloudKept = Base.Held(QStringLiteral("cbody"), &Cloud);
    }
    else
      // Met for the first time: the same body when this vault would send the very file.
      LocalKept = CloudKept = Cloud == QStringLiteral("C") + SentSum(Tab(Item), *Row(Record));
    return true;
  }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*) override
  {
    const TWDNoteTab* From = Row(Record);
    TNoteTab* To = Tab(Item);
    if (Key == QLatin1String("cbody"))
      return;
    LoadBody(To);
    const bool ReadOnly = To->GetStatusReadOnly();
    To->SetStatusReadOnly(false);
    if (Key == QLatin1String("body"))
    {
      SetBody(To, FetchBody(*From));
      FCloudBody.insert(To, CloudBody(*From));
      FSyncIDs << QString::number(To->FidItem);
    }
    else if (Key == QLatin1String("name"))
      To->SetSubject(From->Name);
    else if (Key == QLatin1String("private"))
      To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    else if (Key == QLatin1String("color"))
      To->SetColor(static_cast<uint32_t>(From->Color));
    else if (Key == QLatin1String("index"))
      To->SetIndex(From->Index);
    To->SetStatusReadOnly(Key == QLatin1String("readonly") ? From->ReadOnly : ReadOnly);
  }
  // The cloud's version is written into the tab's row first, so that the tab's history keeps it
  // as it keeps every replaced version, and the local store writes the merged tab over it.
  void KeepLosingVersion(TRemote Record, TLocal Item) override
  {
    const TWDNoteTab* From = Row(Record);
    TNoteTab* Merged = Tab(Item);
    TNoteTabList Stored(FNotes.GetDB(), Merged->GetNote());
    Stored.Load(Merged->FidItem);
    if (Stored.Count() == 0)
      return;
    TNoteTab* Cloud = Stored.Items(0);
    Cloud->LoadFormatedText();
    const TNoteBody Body = FetchBody(*From);
    Cloud->SetStatusReadOnly(false);
    Cloud->SetSubject(From->Name);
    Cloud->SetContent(Body.Text, Body.RTF);
    Cloud->SetStatusReadOnly(From->ReadOnly);
    Cloud->StoreToSQL(FNotes.GetDB().PrepareWriteSQL(1, Stored.FStoreUpdSQL));
    LoadBody(Merged);
    Merged->FModified = true;
  }

  void StoreLocal() override { FNotes.Store(true); }
  // The rows are written once every body they name is in the cloud.
  void StoreRemote() override
  {
    SettleBodies();
    TCloudItemsKind::StoreRemote();
  }
  bool RemoteStored(TRemote Record) const override { return !FUnsent.contains(Record); }

protected:
  QString RowText(const TWDNoteTab& Row) const override { return ::RowText(Row); }

private:
  static TNoteTab* Tab(TLocal Item) { return static_cast<TNoteTab*>(Item); }
  static TSyncFingerprint::TValues Common(const QString& Name, bool Private, int32_t Color, int32_t Index,
                                          bool ReadOnly)
  {
    return {{QStringLiteral("name"), Name},
            {QStringLiteral("private"), Flag(Private)},
            {QStringLiteral("color"), QString::number(Color)},
            {QStringLiteral("index"), QString::number(Index)},
            {QStringLiteral("readonly"), Flag(ReadOnly)}};
  }
  // The sum of the body file the row names: its formatted file's, else its plain text's.
  static QString CloudBody(const TWDNoteTab& Row)
  {
    return QStringLiteral("C") + (Row.FormatedSum.isEmpty() ? Row.TextSum : Row.FormatedSum);
  }
  static QString LocalBodySum(const QString& Text, const QByteArray& RTF)
  {
    TSha256Sum Sum;
    Sum.Add(Text.toUtf8());
    Sum.Add(QByteArrayView("\0", 1));
    Sum.Add(RTF);
    return QStringLiteral("L") + QString::fromLatin1(Sum.Result().toHex());
  }
  // A body's sum is asked for several times a run (to tell a change, to merge, to stamp the
  // record), and a picture's is long to take: it is kept until the merge changes the body.
  QString LocalBody(TNoteTab* Item) const
  {
    if (const auto Known = FLocalSums.constFind(Item); Known != FLocalSums.constEnd())
      return *Known;
    return *FLocalSums.insert(Item, LocalBodySum(Item->FText, Item->GetFormatedText().data()));
  }
  void SetBody(TNoteTab* Item, const TNoteBody& Body)
  {
    Item->SetContent(Body.Text, Body.RTF);
    FLocalSums.remove(Item);
  }
  // The tabs were read without their formatted texts; one that is looked at or changed reads
  // its own first, so that a store never writes it empty.
  void LoadBody(TNoteTab* Item) const
  {
    if (FBodyLoaded.contains(Item))
      return;
    Item->LoadFormatedText();
    FBodyLoaded.insert(Item);
    FLocalSums.remove(Item);
  }
  bool HasFile(const QString& Name) const { return FFiles.contains(Name.toLower()); }
  void DeleteFile(const QString& Name)
  {
    if (!HasFile(Name))
      return;
    FTouched = true;
    FStore.DeleteFile(Folder, Name);
    FFiles.remove(Name.toLower());
  }

  // The file as the row names it: whole, the size the folder lists, and the row's sum.
  QByteArray Fetch(const QString& Name, const QString& Sum) const
  {
    QBuffer Content;
    Content.open(QIODevice::ReadWrite);
    try
    {
      FStore.LoadFileTo(Folder, Name, Content, MaxBodyBytes);
    }
    catch (const std::exception& E)
    {
      throw ECloudItemUnavailable(Named(BodyUnreadableText, Name) + QStringLiteral(" (") +
                                  QString::fromUtf8(E.what()) + u')');
    }
    const QByteArray Bytes = Content.data();
    const int64_t Listed = FStore.FileSize(Folder, Name);
    if ((Listed >= 0 && Listed != Bytes.size()) || (!Sum.isEmpty() && BodySum(Bytes) != Sum))
      throw ECloudItemUnavailable(Named(BodyDamagedText, Name));
    return Bytes;
  }
  TNoteBody FetchBody(const TWDNoteTab& Row) const
  {
    // Whatever happens below, the folder was not found as the rows name it.
    FFetched = true;
    // The file the row's sum names; a row of an older version names none: its page, else its
    // RTF, else its plain text.
    const QString Base = QString::number(Row.ID);
    const bool Sums = !Row.FormatedSum.isEmpty() || !Row.TextSum.isEmpty();
    TNoteBody Body;
    if (!Row.FormatedSum.isEmpty() || (!Sums && HasFile(Base + HTMLExt)))
    {
      if (!HasFile(Base + HTMLExt))
        throw ECloudItemUnavailable(Named(BodyMissingText, Base + HTMLExt));
      Body = NoteHTMLToBody(Fetch(Base + HTMLExt, Row.FormatedSum));
      Body.RTF = CloudNoteTabs::LoadLinksToRTFURL(Body.RTF, Base, FLinks);
    }
    else if (!Sums && HasFile(Base + RTFExt))
    {
      if (!NoteRTFToBody(Fetch(Base + RTFExt, QString()), Body))
        throw ECloudItemUnavailable(Named(BodyUnreadableText, Base + RTFExt));
      Body.RTF = CloudNoteTabs::LoadLinksToRTFURL(Body.RTF, Base, FLinks);
    }
    else if (!Row.TextSum.isEmpty() || HasFile(Base + TextExt))
    {
      if (!HasFile(Base + TextExt))
        throw ECloudItemUnavailable(Named(BodyMissingText, Base + TextExt));
      Body.Text = NoteTextFromFile(Fetch(Base + TextExt, Row.TextSum));
    }
    return Body;
  }

  // What the tab's body goes up as: HTML for formatted text and for a plain text that is not
  // pure ASCII (a plain-text file has no code page every reader agrees on), else the plain text;
  // nothing for an empty tab. Links stay untouched unless Links is given (then they become its
  // ids). The formatted text's conversion is what Make does, on whichever thread calls it.
  struct TBodyFile
  {
    bool Formatted = true;
    bool Empty = false;
    ICloudStore::TMakeBytes Make;
  };
  static TBodyFile BodyFile(TNoteTab* Item, const QString& idItem, TWDLinkList* Links)
  {
    const QByteArray& RTF = Item->GetFormatedText().data();
    TBodyFile File;
    if (RTF.size() >= 2)
    {
      File.Make = [RTF = Links ? CloudNoteTabs::StoreRTFURLToLinks(RTF, idItem, *Links) : RTF] {
        return NoteRTFToHTML(RTF);
      };
      return File;
    }
    File.Empty = Item->FText.isEmpty();
    File.Formatted = !IsPlainASCII(Item->FText);
    File.Make = [Bytes = File.Empty         ? QByteArray()
                         : File.Formatted ? NoteTextToHTML(Item->FText)
                                          : Item->FText.toLatin1()] { return Bytes; };
    return File;
  }
  // The sum of the file this vault would send for the tab, links named as the row's are.
  QString SentSum(TNoteTab* Item, const TWDNoteTab& Row) const
  {
    LoadBody(Item);
    TWDLinkList Known = FLinks;
    const TBodyFile File = BodyFile(Item, QString::number(Row.ID), &Known);
    const QByteArray Bytes = File.Empty ? QByteArray() : File.Make();
    return Bytes.isEmpty() ? QString() : BodySum(Bytes);
  }

  // A body on its way to the cloud, and what its row and links were before, to take back when
  // the transfer fails.
  struct TSending
  {
    TNoteTab* Tab;
    TWDNoteTab* Row;
    TWDNoteTab Before;
    std::vector<TWDLink> LinksBefore;
    std::optional<QString> CloudBodyBefore;
    QString Name;
    bool Formatted;
    // The sum of the tab's body, taken by the transfer's worker beside the conversion.
    std::shared_ptr<QString> LocalSum = std::make_shared<QString>();
  };

  // Queues the body's transfer; the row names it once SettleBodies found it arrived. An empty
  // body has no file, and the files of its row go at once.
  void QueueBody(TNoteTab* From, TWDNoteTab* To)
  {
    const QString Base = QString::number(To->ID);
    TSending Sending{From, To, FAddedRows.contains(To) ? TWDNoteTab{} : *To, FLinks.LinksOf(Base),
                     std::nullopt, QString(), true};
    if (const auto Known = FCloudBody.constFind(From); Known != FCloudBody.constEnd())
      Sending.CloudBodyBefore = *Known;
    FLinks.DeleteLinks(Base);
    TBodyFile File = BodyFile(From, Base, &FLinks);
    if (File.Empty)
    {
      try
      {
        DeleteFile(Base + HTMLExt);
        DeleteFile(Base + TextExt);
      }
      catch (const std::exception& E)
      {
        FLinks.RestoreLinks(Base, Sending.LinksBefore);
        throw ECloudItemUnavailable(QString::fromUtf8(E.what()));
      }
      To->FormatedSum.clear();
      To->TextSum.clear();
      return;
    }
    Sending.Formatted = File.Formatted;
    Sending.Name = Base + (File.Formatted ? HTMLExt : TextExt);
    FTouched = true;
    FStore.QueueStoreFile(
      Folder, Sending.Name,
      [Make = std::move(File.Make), Sum = Sending.LocalSum, Text = From->FText, RTF = From->GetFormatedText().data()] {
        *Sum = LocalBodySum(Text, RTF);
        return Make();
      });
    FSending.push_back(std::move(Sending));
  }

  // Waits for the queued bodies. A body that arrived gets its sum into its row, and the file of
  // the other kind goes, so that none stays to be read in its place (an older version's RTF is
  // left: it is never read beside the HTML). A body that did not arrive takes its row and links
  // back as they were (a new row stays out of the file) and is reported; its record stays, so
  // that the next run sends it again.
  void SettleBodies()
  {
    if (FSending.empty())
      return;
    std::map<QString, ICloudStore::TQueuedOutcome> Outcomes = FStore.FinishQueued(Folder);
    for (TSending& Sending : FSending)
    {
      if (!Sending.LocalSum->isEmpty())
        FLocalSums.insert(Sending.Tab, *Sending.LocalSum);
      const ICloudStore::TQueuedOutcome& Outcome = Outcomes[Sending.Name];
      const QString Base = QString::number(Sending.Row->ID);
      QString Error = Outcome.Error;
      if (Error.isEmpty())
        try
        {
          DeleteFile(Base + (Sending.Formatted ? TextExt : HTMLExt));
        }
        catch (const std::exception& E)
        {
          Error = QString::fromUtf8(E.what());
        }
      if (Outcome.Error.isEmpty())
      {
        if (!HasFile(Sending.Name))
          FNewFiles << Sending.Name;
        FFiles.insert(Sending.Name.toLower());
      }
      if (Error.isEmpty())
      {
        const QString Sum = BodySum(Outcome.Size, Outcome.SHA256);
        Sending.Row->FormatedSum = Sending.Formatted ? Sum : QString();
        Sending.Row->TextSum = Sending.Formatted ? QString() : Sum;
        FCloudBody.insert(Sending.Tab, CloudBody(*Sending.Row));
        continue;
      }
      if (FAddedRows.contains(Sending.Row))
        FUnsentNew.insert(Sending.Row->ID);
      else
        *Sending.Row = Sending.Before;
      FUnsent.insert(Sending.Row);
      FLinks.RestoreLinks(Base, Sending.LinksBefore);
      if (Sending.CloudBodyBefore)
        FCloudBody.insert(Sending.Tab, *Sending.CloudBodyBefore);
      else
        FCloudBody.remove(Sending.Tab);
      if (FSettings.Log)
        FSettings.Log(QStringLiteral("UnsentNoteTab %1: %2").arg(Sending.Tab->FidItem).arg(Error));
      if (FSettings.OnChange)
        FSettings.OnChange({TCloudChange::Failed, true, Noun(), Title(Sending.Tab), Error});
    }
    FSending.clear();
  }

  TNoteList& FNotes;
  const TSyncInfoList& FRecords;
  const TSyncInfoList& FNotePairs;
  ICloudStore& FStore;
  TWDLinkList& FLinks;
  QStringList& FSyncIDs;
  const TCloudMergeSettings& FSettings;
  QSet<QString> FFiles;  // lower case
  bool FTouched = false;  // a file of the folder was written or deleted
  mutable bool FFetched = false;
  QStringList FNewFiles;  // made by this merge for rows it added
  mutable QSet<const TNoteTab*> FBodyLoaded;
  mutable QHash<const TNoteTab*, QString> FLocalSums;
  // The cloud's body each tab was matched with this run.
  QHash<const TNoteTab*, QString> FCloudBody;
  QSet<TRemote> FAddedRows;  // by this merge
  std::vector<TSending> FSending;
  QSet<TRemote> FUnsent;       // rows whose body did not arrive
  QSet<int64_t> FUnsentNew;    // the ids of such rows that the merge added
};
}  // namespace

namespace CloudNoteTabs
{
std::vector<TWDNoteTab> ReadWDNoteTabs(const QByteArray& File)
{
  std::vector<TWDNoteTab> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    TextDB::TField* ReadOnly = Table.FindField("ReadOnly");
    TextDB::TField* TextSum = Table.FindField("TextSum");
    TextDB::TField* FormatedSum = Table.FindField("FormatedSum");
    TWDNoteTab Row;
    Row.ID = CloudRows::RowID(Table, "ID");
    Row.idNote = CloudRows::RowID(Table, "idNote");
    Row.LastChanged = ParseDateText(Table.FieldByName("LastChanged")->AsString());
    Row.Name = Table.FieldByName("Name")->AsString();
    Row.IsPrivate = Table.FieldByName("IsPrivate")->GetAsInteger() == 1;
    Row.Color = Table.FieldByName("Color")->GetAsInteger();
    Row.Index = Table.FieldByName("Index")->GetAsInteger();
    Row.ReadOnly = ReadOnly && ReadOnly->GetAsInteger() == 1;
    Row.TextSum = TextSum ? TextSum->AsString().trimmed() : QString();
    Row.FormatedSum = FormatedSum ? FormatedSum->AsString().trimmed() : QString();
    Rows.push_back(Row);
  });
  return Rows;
}

QByteArray WriteWDNoteTabs(const std::vector<TWDNoteTab>& Tabs)
{
  return CloudRows::WriteIndex(Header, Tabs, ::RowText);
}

QString BodySum(const QByteArray& Bytes)
{
  return BodySum(Bytes.size(), TSha256Sum::HexOf(Bytes));
}

QString BodySum(int64_t Size, const QByteArray& SHA256Hex)
{
  return QString::number(Size) + u':' + QString::fromLatin1(SHA256Hex);
}

QByteArray StoreRTFURLToLinks(const QByteArray& RTF, const QString& idItem, TWDLinkList& Links)
{
  QByteArray Result = RTF;
  MapRTFTargets(Result, [&](const QByteArray& Target) {
    if (!Target.startsWith("zelk://"))
      return Target;
    return QByteArray::number(Links.AddLink(idItem, DecodeFieldTarget(Target), false));
  });
  return Result;
}

QByteArray LoadLinksToRTFURL(const QByteArray& RTF, const QString& idItem, const TWDLinkList& Links)
{
  QByteArray Result = RTF;
  MapRTFTargets(Result, [&](const QByteArray& Target) {
    bool Number = false;
    const int64_t ID = Target.toLongLong(&Number);
    const QString URL = Number ? Links.GetLink(idItem, ID) : QString();
    if (URL.isEmpty())
      return Target;
    return EncodeLink(QString(URL).replace(QLatin1String("\\"), QLatin1String("\\\\")));
  });
  return Result;
}

bool SyncNoteTabs(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& SyncInfo, const TSyncInfoList& Notes,
                  const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs, QString* FolderSeen)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncNoteTabs"));
  const QString FileName = QString::fromLatin1(NoteTabsFile);
  const QByteArray File = Store.Load(FileName, false);
  std::vector<TWDNoteTab> Rows = CloudRows::ReadIndex(FileName, [&] { return ReadWDNoteTabs(File); });
  Log(QStringLiteral("WDNoteTabs.Count %1").arg(Rows.size()));
  if (Settings.Cancelled && Settings.Cancelled())
    return false;
  // The folder is listed unless it is as the last run that listed it left it: then it holds
  // what the rows name, as it did then. The listing is how a body file that went missing is
  // noticed, and removing one changes the folder's tag.
  const QString Tag = FolderSeen ? Store.FolderTag(Folder) : QString();
  const std::optional<QStringList> Named = NamedFiles(Rows);
  const bool Known = !Tag.isEmpty() && Tag == *FolderSeen && SyncInfo.Count() > 0 && Named;
  const QStringList Files = Known ? *Named : Store.ListFiles(Folder);
  Log((Known ? QStringLiteral("WebDAV.FilesKnown %1") : QStringLiteral("WebDAV.FilesCount %1")).arg(Files.size()));
  if (FolderSeen)
    FolderSeen->clear();
  const bool AllBodies = Named && HoldsAll(Files, *Named);
  TNoteList Local(DB);
  Local.LoadAccount(idAccount);
  Local.LoadTabs(false, 0);
  TNoteTabsKind Kind(Local, SyncInfo, Notes, Store, Links, SyncIDs, Settings);
  Kind.SetRemote(std::move(Rows), Files);
  if (Kind.AsideCount() > 0)
    Log(QStringLiteral("WDNoteTabsOfOtherNotes %1").arg(Kind.AsideCount()));
  Log(QStringLiteral("NoteTabs.Count %1").arg(Kind.LocalCount()));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  Kind.BindIndex(Store, FileName, false,
                 [&Kind](const std::vector<TWDNoteTab>& Taken) { return WriteWDNoteTabs(Kind.Sent(Taken)); });
  const bool Ended = CloudRows::MergeLoaded(DB, Kind, SyncInfo, Settings);
  if (Ended && FolderSeen && AllBodies && Kind.FolderUntouched())
    *FolderSeen = Tag;
  return Ended;
}
}
