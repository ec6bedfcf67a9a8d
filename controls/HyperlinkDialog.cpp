/*
 * Asks for a link's text and target and hands both back completed. HyperlinkEdit runs it: Prepare
 * fills the boxes and chooses the kind, the modal dialog follows, and after OK the results are
 * read and the kind is remembered. The radio buttons lead: a switch goes through KindClick, which
 * turns the page, and GetLink reads the box of that page. Changes in the four boxes meet in
 * TextChanged, which lets the link's text follow its target; FFilling silences it where a write to
 * a box must not count as typing.
 */
#include "controls/HyperlinkDialog.h"

#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TokenText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/items/ItemURL.h"
#include "richtext/LinkOpener.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{
// Controls carry these numbers negated as their tags and get their texts with SetLangStr in
// Prepare; the explanations and the start file are read with GetLangStr where they are used.
constexpr int CaptionText = /*lang*/ 572;
constexpr int KindText = /*lang*/ 573;
constexpr int ItemKindText = /*lang*/ 576;
constexpr int InternetKindText = /*lang*/ 575;
constexpr int FileKindText = /*lang*/ 588;
constexpr int TextLabelText = /*lang*/ 571;
constexpr int ItemsLabelText = /*lang*/ 577;
constexpr int AddressLabelText = /*lang*/ 578;
// The button that opens the address typed (text 580 is the item picker's caption).
constexpr int TestText = /*lang*/ 574;
constexpr int FileLabelText = /*lang*/ 589;
constexpr int BrowseText = /*lang*/ 40;
constexpr int ExplanationText = /*lang*/ 585;
constexpr int ItemsExplanationText = /*lang*/ 586;
constexpr int StartFileText = /*lang*/ 2325;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  // A dialog's push buttons would otherwise be auto-default, and Enter could press Browse or Test;
  // OKBtn is made the default later.
  button->setAutoDefault(false);
  return button;
}

// A page of the target boxes: its label, its box and its button in one row.
QWidget* NewPage(QStackedWidget* pages, int label, QLineEdit* edit, QPushButton* button)
{
  auto* page = new QWidget(pages);
  auto* row = new QGridLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(NewLangLabel(page, label, edit), 0, 0, 1, 2);
  row->addWidget(edit, 1, 0);
  row->addWidget(button, 1, 1);
  row->setRowStretch(2, 1);
  // The page's index is its place in the order of the NewPage calls, which must stay that of
  // TKind: item 0, internet 1, file 2. KindClick and GetLink use the index as the kind.
  pages->addWidget(page);
  return page;
}
}

int& THyperlinkDialog::LastKind()
{
  static int kind = hkItem;
  return kind;
}

THyperlinkDialog::THyperlinkDialog(QWidget* owner, TDB* db) : TParentModalForm(owner), FDB(db)
{
  setObjectName("HyperlinkDialog");
  SetTag(this, -CaptionText);
  Label1 = new QLabel(this);
  SetTag(Label1, -KindText);
  ItemRB = new QRadioButton(this);
  ItemRB->setObjectName("ItemRB");
  SetTag(ItemRB, -ItemKindText);
  ItemRB->setChecked(true);
  InternetRB = new QRadioButton(this);
  InternetRB->setObjectName("InternetRB");
  SetTag(InternetRB, -InternetKindText);
  FileRB = new QRadioButton(this);
  FileRB->setObjectName("FileRB");
  SetTag(FileRB, -FileKindText);
  TextEd = NewEdit(this, "TextEd");
  Label2 = NewLangLabel(this, TextLabelText, TextEd);
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  ItemLinkEd = NewEdit(PageControl1, "ItemLinkEd");
  BrowseBtn = NewButton(PageControl1, "BrowseBtn", BrowseText);
  NewPage(PageControl1, ItemsLabelText, ItemLinkEd, BrowseBtn);
  IntLinkEd = NewEdit(PageControl1, "IntLinkEd");
  IntLinkEd->setText(QStringLiteral("https://"));
  TestBtn = NewButton(PageControl1, "TestBtn", TestText);
  NewPage(PageControl1, AddressLabelText, IntLinkEd, TestBtn);
  FileNameEd = NewEdit(PageControl1, "FileNameEd");
  FileBrowseBtn = NewButton(PageControl1, "FileBrowseBtn", BrowseText);
  NewPage(PageControl1, FileLabelText, FileNameEd, FileBrowseBtn);
  Label6 = new QLabel(this);
  Label6->setObjectName("Label6");
  Label6->setWordWrap(true);
  Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  OKBtn = NewButton(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = NewButton(this, "CancelBtn", CancelText);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  auto* kinds = new QHBoxLayout;
  for (QRadioButton* kind : {ItemRB, InternetRB, FileRB})
    kinds->addWidget(kind);
  kinds->addStretch(1);
  layout->addLayout(kinds);
  layout->addSpacing(DialogLayout::Gap());
  layout->addWidget(Label2);
  layout->addWidget(TextEd);
  layout->addSpacing(DialogLayout::Gap());
  layout->addWidget(PageControl1);
  layout->addWidget(Label6, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // The explanation's height is that of its longest text, so the buttons stay where they are
  // when the kind changes.
  Label6->setMinimumHeight(Label6->fontMetrics().lineSpacing() * 4);

  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  for (QRadioButton* kind : {ItemRB, InternetRB, FileRB})
    connect(kind, &QRadioButton::toggled, this, [this](bool on) {
      // One switch toggles two buttons, the old one off and the new one on; KindClick runs for the
      // latter alone.
      if (on)
        KindClick();
    });
  for (QLineEdit* edit : {TextEd, ItemLinkEd, IntLinkEd, FileNameEd})
    connect(edit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
  connect(FileBrowseBtn, &QPushButton::clicked, this, [this] { FileBrowseBtnClick(); });
  connect(TestBtn, &QPushButton::clicked, this, [this] { TestBtnClick(); });
  TextEd->installEventFilter(this);
  resize(377, 294);
}

bool THyperlinkDialog::eventFilter(QObject* watched, QEvent* event)
{
  // A key typed in the text makes it the user's own: picked items no longer replace it.
  if (watched == TextEd && event->type() == QEvent::KeyPress && !TextEd->isReadOnly())
    FChangeText = false;
  return TParentModalForm::eventFilter(watched, event);
}

void THyperlinkDialog::Prepare(const QString& text, const QString& target, bool onlyInternetLink)
{
  SetLangStr(this);
  FFilling = true;
  if (LastKind() == hkInternet)
    InternetRB->setChecked(true);
  else if (LastKind() == hkFile)
    FileRB->setChecked(true);
  TextEd->setText(text);
  // Called outright because no button toggles when the item kind stays chosen, and the page and
  // explanation would not be set.
  KindClick();
  // Picked captions may replace the text when there was none to begin with.
  FChangeText = text.isEmpty();
  if (!target.isEmpty())
  {
    // A given target overrules the remembered kind: what is no address counts as a file, a link
    // IsZELKURL accepts as an item, the rest as internet.
    if (!IsAddress(target, false))
    {
      FileNameEd->setText(target);
      FileRB->setChecked(true);
    }
    else if (IsZELKURL(target))
    {
      ItemLinkEd->setText(target);
      ItemRB->setChecked(true);
    }
    else
    {
      IntLinkEd->setText(target);
      InternetRB->setChecked(true);
    }
  }
  FFilling = false;
  // Records the target as FOldTarget, so a text equal to it goes on following. An empty text takes
  // over the target here: with the internet page's prefilled scheme shown, the text becomes that
  // scheme too.
  TextChanged();
  ItemRB->setEnabled(!onlyInternetLink);
  FileRB->setEnabled(!onlyInternetLink);
  // Comes after the filling, so a switch forced here works like the user's own and the text may
  // follow the new page's target.
  if (onlyInternetLink)
    InternetRB->setChecked(true);
  // The texts are in now: the dialog opens as large as they need, centred at that size.
  resize(size().expandedTo(minimumSizeHint()));
}

int THyperlinkDialog::Kind() const
{
  return ItemRB->isChecked() ? hkItem : InternetRB->isChecked() ? hkInternet : hkFile;
}

QString THyperlinkDialog::GetLink() const
{
  switch (PageControl1->currentIndex())
  {
  case hkItem: return ItemLinkEd->text();
  case hkInternet: return IntLinkEd->text();
  default: return FileNameEd->text();
  }
}

void THyperlinkDialog::KindClick()
{
  const int kind = Kind();
  PageControl1->setCurrentIndex(kind);
  QString explanation = GetLangStr(ExplanationText);
  if (kind == hkItem)
    explanation += u'\n' + QStringLiteral(" ") + GetLangStr(ItemsExplanationText);
  Label6->setText(explanation);
  if (kind == hkItem && !TextEd->text().isEmpty() && ItemLinkEd->text().isEmpty())
    ItemLinkEd->setFocus();
  if (!FFilling)
    TextChanged();
}

void THyperlinkDialog::TextChanged()
{
  if (FFilling)
    return;
  // A text that equals the target follows the target as it is typed, until it differs.
  const QString link = GetLink();
  // With text and target both "ab", typing c in the target finds the text equal to the old target
  // "ab" and makes it "abc"; a text "Home" differs and stays.
  if (TextEd->text() == FOldTarget && TextEd->text() != link)
  {
    // setText signals textChanged at once, which would enter this method again before FOldTarget
    // is renewed.
    FFilling = true;
    TextEd->setText(link);
    FFilling = false;
  }
  FOldTarget = link;
}

void THyperlinkDialog::SetItemsReadOnly(bool readOnly)
{
  // Several picked items are not edited as text, since ResultText then returns the picker's
  // captions and not the box; the other kinds are locked with them.
  for (QLineEdit* edit : {TextEd, ItemLinkEd})
  {
    edit->setReadOnly(readOnly);
    edit->setBackgroundRole(readOnly ? QPalette::Button : QPalette::Base);
    edit->setAutoFillBackground(readOnly);
  }
  InternetRB->setEnabled(!readOnly);
  FileRB->setEnabled(!readOnly);
}

void THyperlinkDialog::BrowseBtnClick()
{
  if (!SelectItemLinks)
    return;
  QString captions;
  QString links = ItemLinkEd->text();
  if (!SelectItemLinks(this, FDB, captions, links))
    return;
  // An earlier pick of several items may have locked the boxes; a single item must leave them
  // editable.
  SetItemsReadOnly(false);
  links = links.trimmed();
  if (links.contains(u'\n'))
  {
    // Several items: their captions and links stand as they were picked.
    FChangeText = true;
    SetItemsReadOnly(true);
    // Links come one per line and are shown in one: "a" and "b" become "a, b". The comma is what
    // ResultText looks for later.
    links = links.split(u'\n').join(QStringLiteral(", "));
  }
  // For a single item, a text the caller gave or the user typed stays; FChangeText is false then.
  if (FChangeText)
  {
    // The captions are kept as comma text for ResultText, while the box shows them split and
    // joined with a comma and a space.
    FCommaText = captions;
    FFilling = true;
    TextEd->setText(SplitStrictCommaText(captions).join(QStringLiteral(", ")));
    FFilling = false;
  }
  ItemLinkEd->setText(links);
}

void THyperlinkDialog::FileBrowseBtnClick()
{
  const QString start = FileNameEd->text().isEmpty() ? GetLangStr(StartFileText) : FileNameEd->text();
  const QString chosen = ChooseFile ? ChooseFile(this, start) : QFileDialog::getOpenFileName(this, QString(), start);
  if (chosen.isEmpty())
    return;
  FileNameEd->setText(HyperlinkFileName(chosen, Params::ProgramFolder));
}

void THyperlinkDialog::TestBtnClick()
{
  // Through the rules every link opens by: an unknown scheme or a program is only opened
  // after the user agreed.
  const QString url = ConvertToURL(IntLinkEd->text(), false);
  // When ConvertToURL gives nothing, the text is opened as typed.
  OpenLinkTarget(url.isEmpty() ? IntLinkEd->text() : url);
}

QString THyperlinkDialog::ResultText() const
{
  if (Kind() == hkItem && ItemLinkEd->text().contains(u','))
    return FCommaText;
  return TextEd->text();
}

QString THyperlinkDialog::ResultTarget() const
{
  QString target = GetLink();
  const QString url = ConvertToURL(target, false);
  // An empty result leaves the target as typed; the conversion is tried for each kind, items and
  // files too.
  if (!url.isEmpty())
    target = url;
  return target.remove(u'"');
}

QString HyperlinkFileName(const QString& chosen, const QString& programFolder)
{
  QString name = QDir::cleanPath(chosen);
  // A name that does not exist is cut to its folder: /docs/new.txt gives /docs.
  if (!QFileInfo::exists(name))
    name = QFileInfo(name).path();
  // Names on this system differ by letter case: only the program's own folder counts.
  const QString folder = QFileInfo(name).path();
  // cleanPath drops a trailing slash, so the folder /app/ matches /app/help.txt and gives
  // help.txt; /app/data/help.txt stays whole, as its folder is /app/data.
  if (!programFolder.isEmpty() && folder == QDir::cleanPath(programFolder))
    return QFileInfo(name).fileName();
  return name;
}

bool HyperlinkEdit(QWidget* owner, QString& text, QString& target, bool onlyInternetLink, TDB* db)
{
  THyperlinkDialog dialog(owner, db);
  dialog.Prepare(text, target, onlyInternetLink);
  // LastKind, too, stays as it was on Cancel.
  if (dialog.ShowParentModal() != IDOK)
    return false;
  text = dialog.ResultText();
  target = dialog.ResultTarget();
  THyperlinkDialog::LastKind() = dialog.PageControl1->currentIndex();
  return true;
}
