#pragma once

#include "app/notes/RichEditFrame.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "foundation/settings/LangStr.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"

#include <QList>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>

namespace ZelkTest
{
// A note's page shown in an active window over a fresh vault, and notes made for it.
class NoteFrameFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    FFrame.resize(600, 400);
    FFrame.show();
    FFrame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FFrame));
  }
  void TearDown() override { FFrame.Done(); }

  // A stored note "Trip" with a tab per name, each holding the text beside it.
  TNote* NewNote(const QList<std::pair<QString, QString>>& Tabs)
  {
    TNote* Note = FNotes.AddNew();
    Note->SetidTree(AddNoteTree(FVault.DB()));
    Note->SetTitle("Trip");
    Note->Store(false);
    for (const auto& [Name, Text] : Tabs)
    {
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetSubject(Name);
      Tab->SetText(Text);
      Tab->Store(false);
    }
    return Note;
  }

  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TRichEditFrame FFrame;
};
}
