/*
 * Checks how one set of columns serves lists holding password entries, contacts, notes and
 * messages at once. The first tests cover the pure mappings from module field to column id and
 * from folder path to location. The others create items in lists over a test vault, then ask
 * TAllItemsColumns for cell texts and comparisons. A cell is empty when its column belongs to
 * another kind of item, and a sort key carries its direction in its sign.
 */
#include "relations/columns/AllItemsColumns.h"

#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "foundation/settings/LangStr.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/views/SearchView.h"
#include "model/views/View.h"

using namespace ZelkTest;

// The columns of lists that mix item kinds: the mapping of module columns, the texts of the
// cells of password entries and contacts (masked values included) and the order by a module
// column.
namespace
{
TEST(AllItemsColumnsTest, ModuleColumnsMapToTheCommonOnesOrShiftBy2100)
{
  // Fields with a common meaning map to a shared id, such as the password title 801 to 1002.
  // Others are shifted: 805 + 2100 = 2905 and 1 + 2100 = 2101. The shift does not apply to 530 of
  // view 5, nor to view 10, whose ids are already the common ones.
  const struct
  {
    int32_t view;
    int32_t field;
    int32_t common;
  } cases[] = {
    {8, 801, 1002}, {8, 805, 2905}, {8, 895, 1010}, {1, 93, 1003}, {1, 1, 2101},
    {2, 206, 1002}, {3, 320, 1010}, {5, 511, 1004}, {5, 530, 530},  {10, 1004, 1004},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAllItemsColumns::GetFieldID(c.view, c.field), c.common) << c.view << " " << c.field;
}

TEST(AllItemsColumnsTest, AMailLocationLosesItsGmailSegmentInAnyLetterCase)
{
  const struct
  {
    const char* path;
    const char* name;
    const char* location;
  } cases[] = {
    {"\\[GMAIL]\\", "Sent", "\\me@example.com\\Sent"},
    {"\\[Gmail]\\", "Drafts", "\\me@example.com\\Drafts"},
    {"\\Work\\", "Reports", "\\me@example.com\\Work\\Reports"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAllItemsColumns::MailLocation("me@example.com", c.path, c.name), c.location);
}

// Supplies entry and contact lists over one vault, with a user-defined masked field already in the
// entry definitions.
class AllItemsColumnsVaultTest : public ::testing::Test
{
protected:
  AllItemsColumnsVaultTest() : FEntries(FVault.DB()), FContacts(FVault.DB())
  {
    // The field is defined through a separate list and stored, and FEntries loads the definitions
    // afterwards. Without that reload its entries would not know the new field.
    TPassEntryList definitions(FVault.DB());
    const int pin = definitions.GetFields().AddNewField("PIN");
    static_cast<TPassEntryField*>(definitions.GetFields().Items(pin))->SetMasked(true);
    // Tests address the field by this id, and add 2100 to it to get its column.
    FidPin = definitions.GetFields().Items(pin)->GetidField();
    definitions.GetFields().Store(false);
    FEntries.GetFields().LoadAll();
  }
  TPassEntry* Entry(const QString& title, const QString& password, const QString& url)
  {
    // The entry is created in FEntries and not stored, so the tests work on items in memory. The
    // pointer stays with the list; callers do not delete it.
    TPassEntry* entry = FEntries.AddNew();
    entry->FSubject = title;
    entry->SetFieldByID(PassField::Title, title);
    entry->SetFieldByID(PassField::Password, password);
    entry->SetFieldByID(PassField::URL, url);
    return entry;
  }

  TTestLanguage FLanguage;
  TScopedAccessState FAccess;
  TTestClock FClock;
  TModelTestVault FVault;
  TPassEntryList FEntries;
  TContactList FContacts;
  int32_t FidPin = 0;
};

TEST_F(AllItemsColumnsVaultTest, CellTextsOfEntriesAndContacts)
{
  TAllItemsColumns columns(FVault.DB(), TView::LinksPanelParent);
  TPassEntry* bank = Entry("Bank", "secret", "https://bank.example");
  bank->SetFieldByID(FidPin, "1234");
  // Ten lines of 7 characters and thirty of 8 make 310 characters, enough to pass the 255
  // character limit checked at the end.
  QString notes;
  for (int line = 0; line < 40; ++line)
    notes += QString("line %1\n").arg(line);
  bank->SetFieldByID(PassField::Notes, notes);
  // An empty password has to give an empty cell, since a mask would suggest that there is one.
  TPassEntry* open = Entry("Library", QString(), QString());
  TContact* contact = FContacts.AddNew();
  contact->SetFieldByID(ContactField::Company, "Acme");
  // Two spaces rather than an empty string, so that the fallback has to treat white space as blank
  // too.
  contact->FSubject = "  ";

  // Both masked values show eight asterisks although "secret" has 6 characters and "1234" has 4,
  // so the mask does not give away the length. The last two rows ask for a column of another kind,
  // which yields an empty text and not an error.
  const struct
  {
    const char* name;
    TZELKItem* item;
    int32_t id;
    QString text;
  } cases[] = {
    {"title", bank, 1002, "Bank"},
    {"password masked", bank, 2903, "********"},
    {"no password, no mask", open, 2903, ""},
    {"URL", bank, 2905, "https://bank.example"},
    {"a masked field of the user's masked too", bank, FidPin + 2100, "********"},
    {"a blank contact subject shows the short text", contact, 1002, contact->GetShortText()},
    {"a password column of a contact", contact, 2905, ""},
    {"a contact notes column of an entry", bank, 2199, ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columns.GetAllItemsFieldText(*c.item, c.id), c.text);
  }
  // Pins down the value that the blank subject row compared with, which was read from the contact
  // itself.
  EXPECT_EQ(contact->GetShortText(), "Acme");
  // The notes come back as one line cut to 255 characters, the three dots included, so 252
  // characters of text remain.
  const QString linear = columns.GetAllItemsFieldText(*bank, 2999);
  EXPECT_EQ(linear.size(), 255);
  EXPECT_TRUE(linear.endsWith("..."));
  EXPECT_FALSE(linear.contains('\n'));
}

TEST_F(AllItemsColumnsVaultTest, SortedByAPasswordColumnEntriesComeFirstInBothDirections)
{
  TAllItemsColumns columns(FVault.DB(), TView::LinksPanelParent);
  TPassEntry* b = Entry("B", "", "https://b.example");
  TPassEntry* a = Entry("A", "", "https://a.example");
  TContact* contact = FContacts.AddNew();
  contact->FSubject = "Zed";
  // The sign gives the direction. It reverses the order of the two entries, but the contact, which
  // has no such column, stays behind them either way.
  for (int32_t key : {2905, -2905})
  {
    SCOPED_TRACE(key);
    EXPECT_LT(columns.CompareAllItemsItem(a, contact, key), 0);
    EXPECT_GT(columns.CompareAllItemsItem(contact, b, key), 0);
    // Two items without the column must compare as equal, or a sort would get contradictory
    // answers.
    EXPECT_EQ(columns.CompareAllItemsItem(contact, contact, key), 0);
    // With 2905, A sorts before B and both sides are true; with -2905 the order flips and both
    // sides are false.
    EXPECT_EQ(columns.CompareAllItemsItem(a, b, key) < 0, key > 0) << "by URL among themselves";
  }
}

TEST_F(AllItemsColumnsVaultTest, WithoutKeysThePanelSortsByTypeAndThePickerKeepsTheOrder)
{
  TAllItemsColumns panel(FVault.DB(), TView::LinksPanelParent);
  TAllItemsColumns picker(FVault.DB(), TView::ItemPickerParent);
  TPassEntry* entry = Entry("Bank", "", "");
  TContact* contact = FContacts.AddNew();
  contact->FSubject = "Ann";
  TPassEntry* other = Entry("Album", "", "");
  // Zero means no preference, so the picker leaves the order of its items to the caller, even
  // where the subjects differ.
  EXPECT_EQ(picker.CompareNodes(entry, contact), 0);
  EXPECT_EQ(picker.CompareNodes(other, entry), 0);
  EXPECT_NE(panel.CompareNodes(entry, contact), 0) << "different types";
  // Which type comes first is left open; what matters is that swapping the arguments flips the
  // sign, as a sort requires.
  EXPECT_EQ(panel.CompareNodes(entry, contact), -panel.CompareNodes(contact, entry));
  EXPECT_LT(panel.CompareNodes(other, entry), 0) << "then by subject";
  // The fallback order is applied during the comparison and must not be written into the view as
  // sort keys.
  EXPECT_TRUE(panel.GetAllItemsView().GetSortFields().isEmpty()) << "the keys stay empty";
}
}  // namespace

namespace
{
// A note's columns: its tags, and the text of all its tabs as one line; sorted by a note column
// notes come first in both directions, ordered by that text.
TEST_F(AllItemsColumnsVaultTest, NoteCellsShowItsTagsAndTheTextOfAllItsTabs)
{
  TAllItemsColumns columns(FVault.DB(), TView::LinksPanelParent);
  TNoteList notes(FVault.DB());
  TNote* recipe = notes.AddNew();
  recipe->SetTitle("Recipe");
  recipe->SetTags("food");
  // The line break inside the first tab and the boundary between the tabs both become one space,
  // giving "flour sugar bake".
  recipe->GetTabs().AddNew()->SetText("flour\nsugar");
  recipe->GetTabs().AddNew()->SetText("bake");
  TNote* blank = notes.AddNew();
  blank->SetTitle("Blank");
  TPassEntry* bank = Entry("Bank", "", "");

  EXPECT_EQ(columns.GetAllItemsFieldText(*recipe, 2699), "flour sugar bake");
  EXPECT_EQ(columns.GetAllItemsFieldText(*recipe, 2610), recipe->GetTagsHTML());
  // The comparison above would also hold if both texts were empty, so this makes sure that the
  // tags are really shown.
  EXPECT_FALSE(columns.GetAllItemsFieldText(*recipe, 2610).isEmpty());
  EXPECT_EQ(columns.GetAllItemsFieldText(*blank, 2699), "");
  EXPECT_EQ(columns.GetAllItemsFieldText(*bank, 2699), "") << "note columns are empty for other kinds";
  EXPECT_EQ(columns.GetAllItemsFieldText(*bank, 2610), "");
  EXPECT_EQ(columns.GetAllItemsFieldName(2699), GetLangStr(8552));
  // The blank note has no text but still sorts before the password entry: the kind decides first,
  // the text second. Among notes, the empty text comes before "flour sugar bake" for the positive
  // key and after it for the negative one.
  for (int32_t key : {2699, -2699})
  {
    SCOPED_TRACE(key);
    EXPECT_LT(columns.CompareAllItemsItem(recipe, bank, key), 0);
    EXPECT_GT(columns.CompareAllItemsItem(bank, blank, key), 0);
    EXPECT_EQ(columns.CompareAllItemsItem(blank, recipe, key) < 0, key > 0) << "by their text";
  }
}
}  // namespace

namespace
{
// A message's columns: its subject, its location without the "[Gmail]" segment, its account and
// folder, its body as one line; the account list is read once, so the folder must be stored.
TEST_F(AllItemsColumnsVaultTest, MessageCellsNameItsFolderWithoutTheGmailSegment)
{
  TMailAccountList accounts(FVault.DB());
  TMailAccount* local = accounts.GetGlobalFolders();
  TMailFolder* gmail = local->GetFolders().AddNew();
  gmail->SetName("[Gmail]");
  // Stored before the child is made, because the child needs the parent's id. The second store
  // does the same for Sent, whose id goes into the message.
  local->StoreFolders(false);
  TMailFolder* sent = local->GetFolders().AddNew();
  sent->SetName("Sent");
  sent->SetidParent(gmail->GetidItem());
  local->StoreFolders(false);

  TMessageList messages(FVault.DB());
  TMessage* message = messages.AddNew();
  message->SetSubject("Invoice");
  message->SetidFolder(int32_t(sent->GetidItem()));
  message->SetBodyText("Dear customer,\tplease pay.");
  TMessage* lost = messages.AddNew();
  // An id that no folder here has; the location must then be empty.
  lost->SetidFolder(987654);

  TAllItemsColumns columns(FVault.DB(), TView::LinksPanelParent);
  // The account name is read back instead of written out, so the expected texts hold whatever name
  // the vault gave it.
  const QString account = local->GetName();
  const struct
  {
    const char* name;
    TZELKItem* item;
    int32_t id;
    QString text;
  } cases[] = {
    {"subject", message, 1002, "Invoice"},
    {"location without the segment", message, 1004, "\\" + account + "\\Sent"},
    {"account", message, 2811, account},
    {"folder", message, 2890, "Sent"},
    {"body as one line", message, 2899, "Dear customer, please pay."},
    {"a folder not found", lost, 1004, ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columns.GetAllItemsFieldText(*c.item, c.id), c.text);
  }
  TPassEntry* bank = Entry("Bank", "", "");
  EXPECT_EQ(columns.GetAllItemsFieldText(*bank, 2890), "") << "mail columns are empty for other kinds";
  // The negative key reverses the order among messages but does not move them behind items without
  // a body column.
  EXPECT_LT(columns.CompareAllItemsItem(message, bank, -2899), 0) << "messages first";
}
}  // namespace
