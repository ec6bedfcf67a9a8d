/*
 * Builds and shows the about box. The constructor lays out the labels, gives them language text
 * numbers as tags and installs a click filter on the two link labels. Prepare then turns the tags
 * into texts and adds product, version, build date and translator. It runs at the end of
 * construction and again at every show, so the texts follow a change of language. ShowAbout is the
 * way in and keeps the form for the length of one call.
 */
#include "app/shell/AboutForm.h"

#include "app/shell/AppIcon.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The first three are set negated as tags for SetLangStr; BuildText is fetched in Prepare, where
// the date is put into it.
constexpr int CaptionText = /*lang*/ 182;
constexpr int NoticeText = /*lang*/ 183;
constexpr int TranslatorText = /*lang*/ 1;
constexpr int BuildText = /*lang*/ 184;
constexpr int EnglishLanguageId = 9;
const QColor LinkColour(0x2A, 0xAA, 0xEC);  // 0xECAA2A as $00BBGGRR

QLabel* NewLabel(QWidget* parent, const char* name)
{
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

// A label that opens the address in its tool tip when clicked, as the desktop opens links.
void MakeLink(QLabel* label, bool isLink)
{
  // Sets only the look; TLinkOpener acts on the click. The plain look is written out too, since
  // Prepare may turn a link back when the language changes.
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, isLink ? LinkColour : QColor(Qt::black));
  label->setPalette(colours);
  label->setCursor(isLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// One instance, owned by the form, serves both link labels. The address is read from the tool tip
// at the click, so Prepare can change it at any time, and an empty tool tip opens nothing.
class TLinkOpener : public QObject
{
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::MouseButtonRelease)
      if (auto* label = qobject_cast<QLabel*>(watched); label && !label->toolTip().isEmpty())
        ShellOpen(label->toolTip());
    return false;
  }
};
}

TAboutForm::TAboutForm(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("AboutForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  // Window and text colours are fixed together, so a dark desktop theme can't put light text on
  // the light ground.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  SetTag(this, -CaptionText);

  Image1 = NewLabel(this, "Image1");
  Image1->setPixmap(AppIcon().pixmap(SPix(this, 96), SPix(this, 96)));
  NameLab = NewLabel(this, "NameLab");
  QFont nameFont = font();
  nameFont.setPixelSize(SPix(this, 24));
  NameLab->setFont(nameFont);
  Label2 = NewLabel(this, "Label2");
  SetTag(Label2, -NoticeText);
  Label3 = NewLabel(this, "Label3");
  Label3->setText(Params::ProductInfo[Params::piWebAddress]);
  Label3->setToolTip(Params::ProductInfo[Params::piWebAddress]);
  MakeLink(Label3, true);
  Label1 = NewLabel(this, "Label1");
  SetTag(Label1, -TranslatorText);
  TranslatorLab = NewLabel(this, "TranslatorLab");
  BuildLab = NewLabel(this, "BuildLab");
  OKBtn = DialogLayout::AddButton(this, "OKBtn", -10, IDOK);
  OKBtn->setDefault(true);
  auto* opener = new TLinkOpener(this);
  Label3->installEventFilter(opener);
  TranslatorLab->installEventFilter(opener);

  auto* translator = new QHBoxLayout;
  translator->setSpacing(SPix(this, 10));
  translator->addWidget(Label1);
  translator->addWidget(TranslatorLab);
  translator->addStretch();
  auto* texts = new QVBoxLayout;
  texts->addWidget(NameLab);
  texts->addWidget(BuildLab);
  texts->addSpacing(DialogLayout::Gap());
  texts->addWidget(Label2);
  texts->addWidget(Label3);
  texts->addLayout(translator);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->setSpacing(SPix(this, 20));
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(SPix(this, 20), SPix(this, 20), SPix(this, 20), DialogLayout::Margin());
  // The window keeps to the layout's size hint, so it grows and shrinks as Prepare changes texts
  // and hides labels.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(top);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn}));
  Prepare();
}

void TAboutForm::showEvent(QShowEvent* event)
{
  Prepare();
  TParentModalForm::showEvent(event);
}

void TAboutForm::Prepare()
{
  // Has to come first: it puts back the texts with their place markers. Without it a second run
  // would find no marker left in Label2 to fill with the year.
  SetLangStr(this);
  const QString product = Params::ProductInfo[Params::piProductName];
  // The four letters ZELK give way to the product name unless the caption holds that name already;
  // a name with the same letters in it would otherwise be inserted into itself.
  QString caption = windowTitle();
  if (const qsizetype at = caption.indexOf(QLatin1String("ZELK")); at >= 0 && !caption.contains(product))
    caption.replace(at, 4, product);
  setWindowTitle(caption);
  Label2->setText(FormatText(Label2->text(), {QString::number(Clock::CurrentDateTime().date().year())}));
  // Every label in the form's own face, whatever its size.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->font().family() != font().family())
    {
      QFont face = label->font();
      face.setFamily(font().family());
      label->setFont(face);
    }
  NameLab->setText(product + " " + Params::ProductInfo[Params::piVersion]);
  BuildLab->setText(FormatText(GetLangStr(BuildText), {Params::ProgramFileDate.toString("yyyy-MM-dd")}));
  BuildLab->setVisible(Params::ProgramFileDate.isValid());

  const int current = CurrentLanguage();
  // The low byte of the ID is the language without its region: 0x0809 & 0xFF is 9, English, which
  // hides the translator, while 0x0407 gives 7 and shows him. A negative index is ruled out before
  // the list is read.
  const bool translated = current >= 0 && (Languages()[current].ID & 0xFF) != EnglishLanguageId;
  Label1->setVisible(translated);
  TranslatorLab->setVisible(translated);
  if (translated)
  {
    const TLanguage& language = Languages()[current];
    TranslatorLab->setText(language.TranslatorName);
    TranslatorLab->setToolTip(language.TranslatorURL);
    MakeLink(TranslatorLab, !language.TranslatorURL.isEmpty());
  }
}

void ShowAbout(QWidget* owner)
{
  TAboutForm form(owner ? owner : ApplicationMainForm());
  form.ShowParentModal();
}
