#include "app/contacts/ContactEditing.h"

#include "controls/TagEditFrame.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "model/items/ItemAccess.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/FieldUse.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <algorithm>
#include <set>

namespace
{
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int StatusChoicesText = /*lang*/ 239;
constexpr int DeleteFieldNetworkText = /*lang*/ 614;
constexpr int DeleteUsedFieldText = /*lang*/ 615;
constexpr int SpellingCaption = /*lang*/ 720;
constexpr int SpellCheckDoneText = /*lang*/ 733;
constexpr int AccessRightsText = /*lang*/ 3464;
// The status combo's choices: public, private, shared with the default read mask.
constexpr int SharedEntry = 2;
}

TValueOrder KeepValueOrder(const TContactFieldList& Fields, TContact& Item)
{
  TValueOrder Kept;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    Kept.Ids << QString::number(Fields.Items(i)->GetidField());
  // Reading the formatted values first turns their stored links into URLs, as every read does.
  for (int i = 0; i < Item.FieldCount(); ++i)
    Item.GetFieldHTML(i);
  Kept.Plain = Item.FFields;
  Kept.HTML = Item.FFieldsHTML;
  return Kept;
}

void RestoreValueOrder(const TContactFieldList& Fields, TContact& Item, const TValueOrder& Kept)
{
  QStringList Plain, HTML;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const int Old = Kept.Ids.indexOf(QString::number(Fields.Items(i)->GetidField()));
    Plain << (Old >= 0 ? Kept.Plain.value(Old) : QString());
    HTML << (Old >= 0 ? Kept.HTML.value(Old) : QString());
  }
  Item.FFields = Plain;
  Item.FFieldsHTML = HTML;
}

bool MayDeleteField(TDB& DB, const TBaseFieldList& Fields, int32_t idField)
{
  if (!ExtractServerName(DB.DatabaseName()).isEmpty())
    return PromptMessageBox(GetLangStr(DeleteFieldNetworkText), GetLangStr(QuestionCaption),
                            MB_YESNO | MB_ICONQUESTION) == IDYES;
  return IsEmptyField(Fields, idField) || PromptMessageBox(GetLangStr(DeleteUsedFieldText), GetLangStr(QuestionCaption),
                                                           MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void FillStatusCombo(QComboBox& Combo, const TContact& Item)
{
  const QSignalBlocker Blocker(&Combo);
  Combo.clear();
  for (int n = 0; n <= SharedEntry; ++n)
    Combo.addItem(GetLangSubStr(StatusChoicesText, n));
  // Sharing with chosen users needs a default set of users, unless the item is shared already.
  const int64_t Default = Access::DefReadAccess;
  if (Item.GetStatus() != isShared && (Default == 0 || Default == -1))
    Combo.removeItem(SharedEntry);
  if (Access::IsNetworked && !Item.GetNetworkReadOnly())
    Combo.addItem(GetLangStr(AccessRightsText));
  Combo.setCurrentIndex(std::min<int>(Item.GetStatus(), Combo.count() - 1));
}

bool EditorKey(QKeyEvent& Key, TTagEditFrame& Notes, const std::function<void()>& Store)
{
  if (Key.key() == Qt::Key_F7)
  {
    if (Notes.SpellCheck())
      PromptMessageBox(GetLangStr(SpellCheckDoneText), GetLangStr(SpellingCaption), MB_OK | MB_ICONINFORMATION);
    return true;
  }
  if ((Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) && (Key.modifiers() & Qt::ControlModifier))
  {
    Store();
    return true;
  }
  return false;
}

std::vector<TFieldsGrid::TPart> BlockParts(const TContactFieldList& Fields, const TContactField& Block,
                                           const std::function<QString(const TContactField&)>& Value)
{
  const int32_t id = Block.GetidField();
  std::vector<TFieldsGrid::TPart> Parts;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (const TContactField& Part = *Fields.Items(i);
        Part.GetType() == ftAddress && (Part.GetidParent() == id || Part.GetidField() == id))
      Parts.push_back({Part.GetidField(), QString(Part.GetName()).remove(Block.GetAddressName()).trimmed(), Value(Part)});
  return Parts;
}

QString GridEmails(const TFieldsGrid& Grid)
{
  std::set<QString> Emails;
  for (int Row = 0; Row < Grid.FieldRowCount(); ++Row)
    // A row holds tag text: a typed address may have become a link.
    if (const QString Value = TagTextToText(Grid.Value(Row)).trimmed(); IsEmail(Value))
      Emails.insert(Value.toLower());
  return QStringList(Emails.begin(), Emails.end()).join(u',');
}

void SetGridField(TFieldsGrid& Grid, const TContactFieldList& Fields, const TContactField& Field, int Row,
                  const std::function<QString(const TContactField&)>& Value)
{
  const int32_t id = Field.GetidField();
  if (Field.GetType() == ftAddress)
  {
    const std::vector<TFieldsGrid::TPart> Parts = BlockParts(Fields, Field, Value);
    if (Row < 0)
      Grid.InsertAddressRow(-1, id, Field.GetAddressName(), Parts);
    else
      Grid.SetAddressRow(Row, id, Field.GetAddressName(), Parts);
    return;
  }
  const QStringList Texts = Field.GetValues().Lines();
  if (Row < 0)
    Grid.InsertFieldRow(-1, id, Field.GetName(), Field.GetType(), Texts, Value(Field));
  else
    Grid.SetFieldRow(Row, id, Field.GetName(), Field.GetType(), Texts, Value(Field));
}

QHBoxLayout* MakeEditorButtons(QWidget& Window, TEditorButtons& Buttons)
{
  const auto Make = [&Window](const char* Name) {
    auto* Button = new QPushButton(&Window);
    Button->setObjectName(Name);
    return Button;
  };
  Buttons = {Make("DeleteBtn"), Make("SaveAndNewBtn"), Make("OKBtn"), Make("CancelBtn")};
  Buttons.OK->setDefault(true);
  auto* Row = new QHBoxLayout;
  Row->addWidget(Buttons.Delete);
  Row->addStretch();
  Row->addWidget(Buttons.SaveAndNew);
  Row->addWidget(Buttons.OK);
  Row->addWidget(Buttons.Cancel);
  return Row;
}
