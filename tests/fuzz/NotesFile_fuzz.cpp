// Any bytes as "Notes.csv" and as "NoteTabs.csv": read, or refused with ETextDBError (or
// ECloudRowDamaged, a row without its id); rows read are written and read back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/NoteTabsSync.h"
#include "sync/cloud/NotesSync.h"

namespace
{
template <class TRead, class TWrite, class TSame>
void RoundTrip(const QByteArray& File, TRead Read, TWrite Write, TSame Same)
{
  decltype(Read(File)) Rows;
  try
  {
    Rows = Read(File);
  }
  catch (const ETextDBError&)
  {
    return;
  }
  catch (const ECloudRowDamaged&)
  {
    return;  // a row whose id is no number: the file is refused as damaged
  }
  const auto Again = Read(Write(Rows));
  ZelkFuzz::Check(Again.size() == Rows.size(), "every row is written");
  for (size_t I = 0; I < Rows.size(); ++I)
    Same(Rows[I], Again[I]);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray File = ZelkFuzz::Bytes(data, size);
  RoundTrip(File, CloudNotes::ReadWDNotes, CloudNotes::WriteWDNotes, [](const TWDNote& Was, const TWDNote& Is) {
    ZelkFuzz::Check(Is.ID == Was.ID && Is.idParent == Was.idParent && Is.idTree == Was.idTree, "the ids come back");
    ZelkFuzz::Check(Is.Title == Was.Title && Is.Tags == Was.Tags, "the texts come back");
    ZelkFuzz::Check(Is.IconIndex == Was.IconIndex && Is.Index == Was.Index, "the numbers come back");
  });
  RoundTrip(File, CloudNoteTabs::ReadWDNoteTabs, CloudNoteTabs::WriteWDNoteTabs,
            [](const TWDNoteTab& Was, const TWDNoteTab& Is) {
              ZelkFuzz::Check(Is.ID == Was.ID && Is.idNote == Was.idNote, "the ids come back");
              ZelkFuzz::Check(Is.Name == Was.Name && Is.Color == Was.Color && Is.Index == Was.Index,
                              "the values come back");
            });
  return 0;
}
