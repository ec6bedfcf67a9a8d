#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "foundation/db/Database.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"

namespace ZelkTest
{
// A note titled Title under Parent (0: at the top) with one tab per text; its id.
inline int64_t AddNote(TDatabase& DB, const QString& Title, int64_t Parent = 0, const QStringList& Texts = {})
{
  TNoteList List(DB);
  TNote* Note = List.AddNew();
  Note->SetTitle(Title);
  if (Parent != 0)
    Note->SetidParent(Parent);
  for (const QString& Text : Texts)
    Note->GetTabs().AddNew()->SetText(Text);
  List.Store(false);
  return Note->FidItem;
}

// Runs Change on the note of that title in DB, its tabs read whole, and stores it.
template <class F>
void EditNote(TDatabase& DB, const QString& Title, F&& Change)
{
  TNoteList List(DB);
  List.LoadAll();
  TNote* Note = static_cast<TNote*>(List.FindItem(Title));
  ASSERT_NE(Note, nullptr) << Title.toStdString();
  Note->LoadTabs(true);
  Change(*Note);
  List.Store(false);
}

// The ways a cloud index file is found damaged on the server: gone (no bytes), emptied, cut to
// its header, short of its first row, and one byte of that row flipped.
struct TIndexDamage
{
  const char* What;
  std::optional<QByteArray> Bytes;
};
inline std::vector<TIndexDamage> IndexDamages(const QByteArray& Whole)
{
  const qsizetype First = Whole.indexOf("\r\n") + 2;
  const qsizetype End = Whole.indexOf("\r\n", First) + 2;
  QByteArray Short = Whole;
  Short.remove(First, End - First);
  QByteArray Flipped = Whole;
  Flipped[First + 1] = char(Flipped[First + 1] ^ 0x01);
  return {{"missing", std::nullopt},
          {"emptied", QByteArray()},
          {"header only", Whole.left(First)},
          {"short of a line", Short},
          {"one byte flipped", Flipped}};
}
}
