/*
 * Lets the user edit or create a style template in a modal dialog and stores the outcome in the
 * template collection. EditRVStyle and NewRVStyle fill the dialog's public fields, show it and
 * read them back after OK, so the handlers work on copies in FText and FPara and call
 * FormatPreview to redraw from them. A changed shortcut is checked at once: its other holders are
 * noted in three lists, and OKBtnClick clears their keys once the name has passed. FIndex carries
 * the template's id, and its sign tells the caller about a removal.
 */
#include "app/notes/StyleDialog.h"

#include "app/notes/ColorCombo.h"
#include "controls/HotKeyEdit.h"
#include "controls/ParaDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/TagStore.h"
#include "richtext/NoteTabContent.h"
#include "richtext/ParaInfo.h"
#include "richtext/RichDocument.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 700;
constexpr int NameText = /*lang*/ 701;
constexpr int BaseText = /*lang*/ 702;
constexpr int FontText = /*lang*/ 703;
constexpr int ParagraphText = /*lang*/ 704;
constexpr int RemoveText = /*lang*/ 705;
constexpr int EmptyNameText = /*lang*/ 707;
constexpr int NewCaptionText = /*lang*/ 708;
constexpr int TemplateHolderText = /*lang*/ 709;
constexpr int ShortCutText = /*lang*/ 710;
constexpr int ThisStyleText = /*lang*/ 711;
constexpr int NameTakenText = /*lang*/ 712;
constexpr int DefaultLineText = /*lang*/ 432;
constexpr int FontColorText = /*lang*/ 455;
constexpr int AutomaticText = /*lang*/ 557;
constexpr int CurrentFormattingText = /*lang*/ 535;
constexpr int SampleText = /*lang*/ 3615;
constexpr int InformationCaptionText = /*lang*/ 83;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int KeyTakenText = /*lang*/ 1505;
constexpr int TagHolderText = /*lang*/ 8602;

// The program commands whose keys a template may take from them: those the note page reaches
// (by their hundreds).
bool CommandTakesPart(int32_t id)
{
  // Integer division leaves the hundred: 150 gives 1 and takes part, 310 gives 3 and doesn't.
  const int group = id / 100;
  return group == 1 || group == 2 || group == 5 || group == 7 || group == 10;
}

// The kinds of line spacing shrink to one flag here: type 0 is a percentage, the others aren't.
// The exact kind is lost in the result, so SetTemplatePara has to look at the type the template
// still holds.
TParaInfo ParaInfoOfTemplate(const TRVSTParaInfo& para)
{
  TParaInfo info;
  info.Alignment = para.Alignment;
  info.LeftIndent = para.LeftIndent;
  info.RightIndent = para.RightIndent;
  info.FirstIndent = para.FirstIndent;
  info.SpaceBefore = para.SpaceBefore;
  info.SpaceAfter = para.SpaceAfter;
  info.LineSpacing = para.LineSpacing;
  info.LineSpacingPercent = para.LineSpacingType == 0;
  return info;
}

// Writes the paragraph dialog's values over an existing template paragraph, so a field that isn't
// assigned here keeps what it had. With a spacing that is no percentage, type 1 stays 1 and type 0
// becomes 3.
void SetTemplatePara(TRVSTParaInfo& para, const TParaInfo& info)
{
  // Keeps the alignment within 0 to 3 whatever the dialog handed back.
  para.Alignment = std::clamp(info.Alignment, 0, 3);
  para.LeftIndent = info.LeftIndent;
  para.RightIndent = info.RightIndent;
  para.FirstIndent = info.FirstIndent;
  para.SpaceBefore = info.SpaceBefore;
  para.SpaceAfter = info.SpaceAfter;
  para.LineSpacing = info.LineSpacing;
  // A spacing in pixels keeps the kind it had; one that was a percentage becomes exact.
  if (info.LineSpacingPercent)
    para.LineSpacingType = 0;
  else if (para.LineSpacingType == 0)
    para.LineSpacingType = 3;
}
}  // namespace

// Builds and connects the controls but loads no template: FText, FPara, FIndex, the name and the
// key are for the caller to set, followed by FormatPreview, before the dialog is shown.
TRVStyleDialog::TRVStyleDialog(QWidget* owner, TRVStyleTemplateCollection& styles) : TParentModalForm(owner), FRVS(styles)
{
  setObjectName("RVStyleDialog");
  SetTag(this, -CaptionText);
  StyleNameEd = new QLineEdit(this);
  StyleNameEd->setObjectName("StyleNameEd");
  BaseStyleCB = new QComboBox(this);
  BaseStyleCB->setObjectName("BaseStyleCB");
  const auto button = [this](const char* name, int text) {
    auto* made = new QPushButton(this);
    made->setObjectName(name);
    SetTag(made, -text);
    return made;
  };
  FontBtn = button("FontBtn", FontText);
  FontColorCB = new TColorCombo(this, "FontColorCB", AutomaticText);
  FontColorCB->setToolTip(GetLangStr(FontColorText));
  ParBtn = button("ParBtn", ParagraphText);
  RV = new QTextEdit(this);
  RV->setObjectName("RV");
  RV->setReadOnly(true);
  // Only a picture of the template: the keys go from the name to the key box past it.
  RV->setFocusPolicy(Qt::NoFocus);
  RV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RV->setMinimumHeight(SPix(this, 80));
  ShortCutHK = new THotKeyEdit(this);
  ShortCutHK->setObjectName("ShortCutHK");
  RemoveBtn = button("RemoveBtn", RemoveText);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // OK checks the name first.
  OKBtn->disconnect(this);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLangLabel(this, NameText, StyleNameEd), 0, 0);
  grid->addWidget(StyleNameEd, 0, 1);
  grid->addWidget(FontBtn, 0, 2);
  grid->addWidget(NewLangLabel(this, BaseText, BaseStyleCB), 1, 0);
  grid->addWidget(BaseStyleCB, 1, 1);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(FontColorCB);
  fontRow->addWidget(ParBtn, 1);
  grid->addLayout(fontRow, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(NewLangLabel(this, ShortCutText, ShortCutHK));
  keyRow->addWidget(ShortCutHK, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(RV, 1);
  layout->addLayout(keyRow);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}, RemoveBtn));
  resize(SPix(this, 385), SPix(this, 358));

  // The activated signal comes only from a choice by the user. EditRVStyle and NewRVStyle
  // preselect an entry with setCurrentIndex, which must not copy that entry's styles over the ones
  // they load.
  connect(BaseStyleCB, &QComboBox::activated, this, [this] { BaseStyleCBChange(); });
  connect(FontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(); });
  connect(ParBtn, &QPushButton::clicked, this, [this] { ParBtnClick(); });
  connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(FontColorCB, &TColorCombo::Chosen, this, [this] {
    // Any state of the box other than a chosen colour is stored as clWindowText, which
    // FormatPreview in turn shows as the box's default.
    FText.Color = FontColorCB->State() == TColorCombo::csColor ? QColorToColor(FontColorCB->Color()) : clWindowText;
    FormatPreview();
  });
  ShortCutHK->OnChange = [this](THotKeyEdit*) { ShortCutHKChange(); };
  // Writes to the font only when the user accepted, and returns that as the flag FontBtnClick goes
  // by.
  ChooseFont = [](QWidget* owner, QFont& font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, owner);
    if (ok)
      font = chosen;
    return ok;
  };
  SetLangStr(this);
}

// Rebuilds the preview from an empty document: two grey samples, a paragraph of four samples in
// the template's format, then two grey ones again. It also brings the colour box in line with
// FText, so a method that changes FText or FPara only has to call this afterwards.
void TRVStyleDialog::FormatPreview()
{
  // A temporary template wraps the edited values so that the shared format functions can be used
  // on them before anything is stored.
  TRVStyleTemplate shown;
  shown.TextStyle = FText;
  shown.ParaStyle = FPara;
  const QString sample = GetLangStr(SampleText) + u' ';
  QTextDocument& document = *RV->document();
  document.clear();
  document.setDefaultFont(NoteDefaultFont());
  QTextCharFormat grey;
  SetTextColor(grey, 0x808080);
  QTextCursor cursor(&document);
  cursor.setCharFormat(grey);
  cursor.insertText(sample.repeated(2), grey);
  QTextCharFormat text = TemplateTextFormat(QTextCharFormat(), shown);
  // The preview shows black as the page shows it.
  if (FText.Color == clBlack)
    SetTextColor(text, clWindowText);
  cursor.insertBlock(TemplateParaFormat(QTextBlockFormat(), shown), text);
  cursor.insertText(sample.repeated(4), text);
  // The plain block format is passed explicitly, as insertBlock without one would carry the
  // template's indents and spacing on into the grey text.
  cursor.insertBlock(QTextBlockFormat(), grey);
  cursor.insertText(sample.repeated(2), grey);
  // Black and the window text colour both show as the box's default; FText keeps whichever of the
  // two it holds.
  if (FText.Color == clWindowText || FText.Color == clBlack)
    FontColorCB->SetDefault();
  else
    FontColorCB->SetColor(ColorToQColor(FText.Color));
}

// Replaces the whole text and paragraph style with the base's, so earlier font, colour and
// paragraph changes in the dialog are lost. The name and the key stay as they are.
void TRVStyleDialog::BaseStyleCBChange()
{
  // The current formatting's entry names no template and copies nothing.
  if (const TRVStyleTemplate* base = FRVS.FindById(BaseStyleCB->currentData().toInt()))
  {
    FText = base->TextStyle;
    FPara = base->ParaStyle;
    FormatPreview();
  }
}

void TRVStyleDialog::FontBtnClick()
{
  QFont font = FontOfFontInfo(FText);
  // The dialog lists the families there are: a named one drawn by another (Calibri by a font
  // of its metrics) is offered as that one, and keeps its name unless another is chosen.
  const QString drawnBy = QFontInfo(font).family();
  font.setFamily(drawnBy);
  if (ChooseFont && ChooseFont(this, font))
  {
    const TRVSTFontInfo chosen = FontInfoOfFont(font);
    // If Calibri is drawn by family X, accepting X unchanged leaves the name Calibri in FText,
    // while picking family Y stores Y. Comparing with the old FontName instead would rename the
    // template whenever the dialog is accepted.
    if (chosen.FontName != drawnBy)
      FText.FontName = chosen.FontName;
    // Size and style are taken over whether or not the family changed. The colour isn't read from
    // the font, as the colour box sets it.
    FText.Size = chosen.Size;
    FText.Style = chosen.Style;
  }
  FormatPreview();
}

void TRVStyleDialog::ParBtnClick()
{
  // The paragraph dialog gets a copy, so cancelling it leaves FPara untouched.
  TParaInfo info = ParaInfoOfTemplate(FPara);
  if (EditParaInfo(this, info))
  {
    SetTemplatePara(FPara, info);
    FormatPreview();
  }
}

void TRVStyleDialog::RemoveBtnClick()
{
  // Removing template 5 leaves -5 here. The dialog closes with the same result as OK but doesn't
  // pass through OKBtnClick, so the name isn't checked and no other holder loses its key. This
  // needs a positive id: for a new template -1 would turn into 1, which is why NewRVStyle disables
  // the button.
  FIndex = -FIndex;
  done(IDOK);
}

// Looks up who else holds the key just entered and asks one question about all of them. The lists
// are emptied first because they belong to the previous key; left over, they would make OK clear
// keys that no longer conflict. After No the box goes back to the template's old key, or to none
// for a new template.
void TRVStyleDialog::ShortCutHKChange()
{
  FShortCutIndexToReplace.clear();
  FStyleShortCutIdsToReplace.clear();
  FTagShortCutToReplace.clear();
  const uint16_t key = ShortCutHK->ShortCut();
  if (key == 0)
    return;
  // Every holder of the key is named at once and gives it up on OK: a key left with two
  // holders would reach neither.
  QStringList holders;
  std::vector<int32_t> commands;
  QString group;
  for (const Params::TShortCutRow& row : Params::ShortCutTable)
  {
    // A row with id 0 is a heading: its text becomes the prefix of the commands that follow, so
    // the order of the table's rows matters.
    if (row.Id == 0)
    {
      group = GetLangStr(row.TextId);
      continue;
    }
    if (CommandTakesPart(row.Id) && Params::GetShortCut(row.Id, false) == key)
    {
      holders << group + u'/' + GetLangStr(row.TextId);
      commands.push_back(row.Id);
    }
  }
  QStringList tags;
  const TNameValueList& tagKeys = Params::Tags.TagShortcuts;
  // Tag keys are kept as decimal text, so key 112 is looked for as "112".
  for (int i = 0; i < tagKeys.Count(); ++i)
    if (tagKeys.ValueAt(i) == QString::number(key))
    {
      holders << GetLangStr(TagHolderText) + QStringLiteral(" \"") + tagKeys.Name(i) + u'"';
      tags << tagKeys.Name(i);
    }
  std::vector<int> templates;
  // Runs through the collection from its end, so the later templates are named first. The edited
  // template is left out by its id, otherwise entering its own key again would raise the question.
  for (auto it = FRVS.Items.rbegin(); it != FRVS.Items.rend(); ++it)
    if (it->ShortCut == key && it->Id != FIndex)
    {
      const QString name = it->Name == DefaultStyleName ? GetLangStr(DefaultLineText) : it->Name;
      holders << GetLangStr(TemplateHolderText).remove(u'&') + QStringLiteral(" \"") + name + u'"';
      templates.push_back(it->Id);
    }
  if (holders.isEmpty())
    return;
  const QString keyText = ShortCutToText(key);
  const QString question =
    FormatText(GetLangStr(KeyTakenText), {keyText, holders.join(QStringLiteral(", ")), keyText, GetLangStr(ThisStyleText)});
  if (PromptMessageBox(question, GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) == IDYES)
  {
    // Yes only notes the holders. Their keys are cleared in OKBtnClick, so Cancel still leaves
    // them as they were.
    FShortCutIndexToReplace = commands;
    FStyleShortCutIdsToReplace = templates;
    FTagShortCutToReplace = tags;
  }
  else
    ShortCutHK->SetShortCut(FIndex == -1 ? 0 : FOldShortCut);
}

// Checks the name, clears the key of its other holders and then closes. The order matters: a
// refused name returns to the open dialog, and by then no command, template or tag may have lost
// its key.
void TRVStyleDialog::OKBtnClick()
{
  const TRVStyleTemplate* edited = FIndex > 0 ? FRVS.FindById(FIndex) : nullptr;
  const bool isDefault = edited && edited->Name == DefaultStyleName;
  // The default template can't be renamed: its name box is disabled and holds the text of its
  // line, so there is nothing to check.
  if (!isDefault)
  {
    const QString name = StyleNameEd->text();
    if (name.trimmed().isEmpty())
    {
      PromptMessageBox(GetLangStr(EmptyNameText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
      StyleNameEd->setFocus();
      return;
    }
    // A name already in the collection is refused unless it belongs to the edited template itself,
    // so OK without renaming goes through. The default name is refused even if the search finds no
    // template with it.
    const int found = FRVS.IndexOfName(name);
    const bool nameIsDefault = name == DefaultStyleName;
    if (nameIsDefault || (found >= 0 && !(edited && FRVS.Items[size_t(found)].Id == edited->Id)))
    {
      PromptMessageBox(FormatText(GetLangStr(NameTakenText), {name}), GetLangStr(InformationCaptionText),
                       MB_OK | MB_ICONINFORMATION);
      StyleNameEd->setFocus();
      return;
    }
  }
  // The edited template gets the key only after the dialog has closed, when EditRVStyle or
  // NewRVStyle reads the shortcut box, so the former holders are cleared before there is a new
  // one.
  for (const int32_t command : FShortCutIndexToReplace)
    Params::SetShortCut(command, 0);
  for (const int id : FStyleShortCutIdsToReplace)
    if (TRVStyleTemplate* holder = FRVS.FindById(id))
      holder->ShortCut = 0;
  for (const QString& tag : FTagShortCutToReplace)
    SetTagShortcut(tag, 0);
  done(IDOK);
}

namespace
{
// Of 12 lines the first 10 are added. Adding 2 to the index instead of subtracting it from the
// size keeps the unsigned size from wrapping when there are fewer than two lines.
void FillBaseStyles(TRVStyleDialog& dialog, const TStyleLines& lines)
{
  // The last two lines are the box's commands, no templates.
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    dialog.BaseStyleCB->addItem(lines[i].first, lines[i].second);
}
}  // namespace

// Loads the dialog with copies of the template's values and writes them back only after OK, so
// Cancel leaves the template, the name and the id unchanged.
bool EditRVStyle(QWidget* owner, TRVStyleTemplateCollection& styles, const TStyleLines& lines, QString& name,
                 int& id)
{
  const TRVStyleTemplate* templ = styles.FindById(id);
  if (!templ)
    return false;
  TRVStyleDialog dialog(owner, styles);
  dialog.FIndex = id;
  FillBaseStyles(dialog, lines);
  // findData gives -1 when the id has no line, and the first entry is then selected.
  dialog.BaseStyleCB->setCurrentIndex(std::max(0, dialog.BaseStyleCB->findData(id)));
  const bool isDefault = templ->Name == DefaultStyleName;
  dialog.StyleNameEd->setEnabled(!isDefault);
  dialog.RemoveBtn->setEnabled(!isDefault);
  dialog.StyleNameEd->setText(name);
  dialog.FText = templ->TextStyle;
  dialog.FPara = templ->ParaStyle;
  dialog.FOldShortCut = templ->ShortCut;
  dialog.ShortCutHK->SetShortCut(templ->ShortCut);
  dialog.FormatPreview();
  if (dialog.ShowParentModal() != IDOK)
    return false;
  // Tested before anything is written: a removed template keeps its contents, and the caller finds
  // it by the id without the sign.
  if (dialog.FIndex < 0)
  {
    id = dialog.FIndex;
    return true;
  }
  // The pointer fetched above is const, so a writable one is looked up for storing the result.
  TRVStyleTemplate* edited = styles.FindById(id);
  edited->TextStyle = dialog.FText;
  edited->ParaStyle = dialog.FPara;
  edited->ShortCut = dialog.ShortCutHK->ShortCut();
  if (!isDefault)
  {
    edited->Name = dialog.StyleNameEd->text();
    name = edited->Name;
  }
  return true;
}

// A positive id that matches no template also falls back to the current text and paragraph. The
// collection grows only after OK, so Cancel leaves it, the name and the id as they were.
bool NewRVStyle(QWidget* owner, TRVStyleTemplateCollection& styles, const TStyleLines& lines, QString& name, int& id,
                const TRVSTFontInfo& currentText, const TRVSTParaInfo& currentPara)
{
  TRVStyleDialog dialog(owner, styles);
  dialog.FIndex = -1;
  // The constructor has already applied the caption for editing, so the new tag needs a second
  // SetLangStr.
  SetTag(&dialog, -NewCaptionText);
  SetLangStr(&dialog);
  FillBaseStyles(dialog, lines);
  dialog.BaseStyleCB->addItem(GetLangStr(CurrentFormattingText), id);
  dialog.BaseStyleCB->setCurrentIndex(0);
  const TRVStyleTemplate* base = nullptr;
  if (id > 0)
  {
    dialog.BaseStyleCB->setCurrentIndex(std::max(0, dialog.BaseStyleCB->findData(id)));
    base = styles.FindById(id);
  }
  dialog.FText = base ? base->TextStyle : currentText;
  dialog.FPara = base ? base->ParaStyle : currentPara;
  dialog.RemoveBtn->setEnabled(false);
  dialog.ShortCutHK->SetShortCut(0);
  dialog.FormatPreview();
  if (dialog.ShowParentModal() != IDOK)
    return false;
  TRVStyleTemplate made;
  made.Name = dialog.StyleNameEd->text();
  made.TextStyle = dialog.FText;
  // A style copied from a base brings its Name along. Both are emptied, and the new template is
  // known by made.Name alone.
  made.TextStyle.Name.clear();
  made.ParaStyle = dialog.FPara;
  made.ParaStyle.Name.clear();
  made.Kind = rvstkParaText;
  // The new template gets these fixed sets of valid properties whatever it started from; those of
  // a base aren't copied.
  made.ValidTextProperties = UserTextProperties;
  made.ValidParaProperties = TemplateParaProperties;
  made.ShortCut = dialog.ShortCutHK->ShortCut();
  // Name and id are read from the template the collection returns, as the local one has been moved
  // from and must not be used any more.
  const TRVStyleTemplate& added = styles.Insert(std::move(made));
  name = added.Name;
  id = added.Id;
  return true;
}
