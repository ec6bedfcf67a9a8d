/*
 * Merges the vault's templates with the rows of a csv index in a cloud store. SyncTemplates reads
 * the rows, loads the local list and the sync records of one device profile, and passes a
 * TTemplatesKind to CloudMerge. A template refers to no other item, so its values cross over
 * without translating ids. The kind keeps no copy of the local items but asks the borrowed
 * TTemplateList on each call, so the list may be loaded after the kind is built but has to outlive
 * it.
 */
#include "sync/cloud/TemplatesSync.h"

#include <algorithm>
#include <memory>

#include "model/items/SyncInfo.h"
#include "model/items/Template.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;

// The order is that of CloudTemplates::Header. Name and Text are free text and are quoted, Text
// also because it spans lines.
QString RowText(const TWDTemplate& Row)
{
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), QString::number(Row.TemplateType),
                 QuotedStr(Row.Name), QuotedStr(Row.Text), QString::number(Row.Index),
                 Row.Default ? QStringLiteral("1") : QStringLiteral("0")});
}

class TTemplatesKind : public TCloudRowsKind<TWDTemplate>
{
public:
  explicit TTemplatesKind(TTemplateList& Local) : TCloudRowsKind(1), FLocal(Local) {}

  QString Noun() const override { return QStringLiteral("Template"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }

  int LocalCount() const override { return FLocal.Count(); }
  TLocal Local(int Index) const override { return FLocal.Get(Index); }
  TLocal FindLocal(int64_t id) const override { return FLocal.FindTemplate(static_cast<int32_t>(id)); }
  int64_t LocalID(TLocal Item) const override { return Template(Item)->FidTemplate; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Template(Item)->FLastChanged; }
  QString LocalName(TLocal Item) const override { return Template(Item)->FName; }
  TLocal AddLocal() override { return FLocal.AddNew(); }
  void DeleteLocal(TLocal Item) override { FLocal.DeleteTemplate(Template(Item)->FidTemplate, true); }
  // The position is looked up at each call, because removing a template shifts those behind it.
  void DropLocal(TLocal Item) override { FLocal.DropFromList(FLocal.IndexOfTemplate(Template(Item)->FidTemplate)); }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDTemplate* From = Row(Record);
    TTemplate* To = Template(Item);
    // The number comes from a file and may name no type: -3 becomes 0, and a number above
    // ttMailView becomes ttMailView, so the cast stays within the enum's range.
    To->SetType(TTemplateType(std::clamp(From->TemplateType, 0, int(ttMailView))));
    To->SetName(From->Name);
    To->FText.SetText(From->Text);
    To->SetIndex(From->Index);
    To->SetDefault(From->Default);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    const TTemplate* From = Template(Item);
    TWDTemplate* To = Row(Record);
    // The enum's ordinal goes into the file, so reordering TTemplateType would change the meaning
    // of rows already stored.
    To->TemplateType = From->FType;
    To->Name = From->FName;
    To->Text = From->FText.Text();
    To->Index = From->FIndex;
    To->Default = From->FDefault;
    To->LastChanged = From->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  QString RowText(const TWDTemplate& Row) const override { return ::RowText(Row); }

private:
  static TTemplate* Template(TLocal Item) { return static_cast<TTemplate*>(Item); }

  TTemplateList& FLocal;
};
}

namespace CloudTemplates
{
std::vector<TWDTemplate> ReadWDTemplates(const QByteArray& File)
{
  std::vector<TWDTemplate> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    // Filled by position, in the order of TWDTemplate's members. Name and Text have the same type,
    // so swapping them would still compile. Note that the column is called "Type" while the member
    // is TemplateType.
    Rows.push_back({static_cast<int32_t>(CloudRows::RowID(Table, "ID", true)),
                    ParseDateText(Table.FieldByName("LastChanged")->AsString()),
                    Table.FieldByName("Type")->GetAsInteger(), Table.FieldByName("Name")->AsString(),
                    Table.FieldByName("Text")->AsString(), Table.FieldByName("Index")->GetAsInteger(),
                    Table.FieldByName("Default")->GetAsInteger() == 1});
  });
  return Rows;
}

QByteArray WriteWDTemplates(const std::vector<TWDTemplate>& Templates)
{
  return CloudRows::WriteIndex(Header, Templates, ::RowText);
}

bool SyncTemplates(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                   const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncTemplates"));
  TTemplateList Local(DB);
  TTemplatesKind Kind(Local);
  const QByteArray File = Store.Load(TemplatesFile, false);
  Kind.SetRows(CloudRows::ReadIndex(TemplatesFile, [&] { return ReadWDTemplates(File); }));
  Kind.BindIndex(Store, TemplatesFile, false, WriteWDTemplates);
  Log(QStringLiteral("WDTemplates.Count %1").arg(Kind.RemoteCount()));
  // Kind sees these templates although it was built earlier, since it holds a reference to Local.
  Local.LoadAll();
  Log(QStringLiteral("Templates.Count %1").arg(Local.Count()));
  TSyncInfoList SyncInfo(DB, SyncType);
  SyncInfo.Load(idDevice, SyncInfoDatabase);
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  // Nothing but loading has happened so far, so a cancelled run leaves both sides unchanged.
  if (Settings.Cancelled && Settings.Cancelled())
    return false;
  if (Kind.RemoteCount() == 0 && Local.Count() == 0)
    return true;
  return CloudMerge(DB, Kind, SyncInfo, Settings);
}
}
