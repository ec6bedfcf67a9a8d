/*
 * Offers to translate the shown message from a bar above it, and switches between the original and
 * a translation. StartTranslateOffer runs for each message and takes the first case that fits: a
 * translation being shown, languages detected earlier, or a new detection request whose answer
 * reaches LangDetectingDone. The bar has two modes, offering and translated, told apart by whether
 * TranslateCB is hidden. The choice of language and the hidden flag live in the message's
 * Translation(), and are stored only for messages with a key. Answers carry the id of their
 * message, so one that comes after the reader moved on is dropped.
 */
#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "mail/translate/TranslateClient.h"
#include "mail/translate/TranslateLanguages.h"
#include "mail/translate/TranslateOffer.h"
#include "mail/ui/MessageForm.h"
#include "mail/ui/ReportedStep.h"
#include "model/mail/Message.h"

namespace
{
constexpr int TranslateFromText = /*lang*/ 1663;
constexpr int TranslateText = /*lang*/ 1664;
constexpr int TranslateSettingsText = /*lang*/ 1665;
constexpr int TranslatedFromText = /*lang*/ 1666;
constexpr int ShowOriginalText = /*lang*/ 1667;
constexpr int NeverTranslateText = /*lang*/ 1668;
constexpr int GoOnlineToTranslateText = /*lang*/ 1671;
constexpr int TranslateQuestionCaption = /*lang*/ 82;
// Folder kinds (GetHighFolderType) whose messages were written here, not received.
constexpr uint8_t TranslateOutboxKind = 1;
constexpr uint8_t TranslateSentKind = 2;
constexpr uint8_t TranslateDraftsKind = 4;
constexpr uint8_t TranslateTemplatesKind = 5;

// The language messages are translated into: the user interface's.
QString TargetLanguage()
{
  return CurDefTransLang(QString(), Params::Options.LanguageFile);
}

// A language's name in the user interface's language; the code when the client knows none.
QString LanguageName(const QString& Code)
{
  const std::optional<TATLanguage> Language = LangByID(Code);
  return Language ? Language->NatNameOn(TargetLanguage()) : Code;
}

// Leaves the caption empty; the texts come from StartTranslateOffer and TranslateCBChange. The
// link colour is read once, from the palette at creation.
QPushButton* LinkButton(QWidget* Parent, const char* Name)
{
  auto* Button = new QPushButton(Parent);
  Button->setObjectName(QLatin1String(Name));
  Button->setFlat(true);
  Button->setCursor(Qt::PointingHandCursor);
  QPalette Palette = Button->palette();
  Palette.setColor(QPalette::ButtonText, Palette.color(QPalette::Link));
  Button->setPalette(Palette);
  return Button;
}
}

// Builds the bar hidden and mostly without texts, so StartTranslateOffer has to run before it is
// shown.
void TMessageForm::CreateTranslateBar()
{
  TranslatePan = new QWidget(TextTS);
  TranslatePan->setObjectName(QStringLiteral("TranslatePan"));
  TranslatePan->setAutoFillBackground(true);
  auto* Layout = new QHBoxLayout(TranslatePan);
  Layout->setContentsMargins(SPix(this, 8), SPix(this, 2), SPix(this, 4), SPix(this, 2));
  TranslateLab = new QLabel(TranslatePan);
  TranslateLab->setObjectName(QStringLiteral("TranslateLab"));
  TranslateCB = new QComboBox(TranslatePan);
  TranslateCB->setObjectName(QStringLiteral("TranslateCB"));
  TranslateLab->setBuddy(TranslateCB);
  TranslateBtn = LinkButton(TranslatePan, "TranslateBtn");
  TranslateNeverBtn = LinkButton(TranslatePan, "TranslateNeverBtn");
  TranslateSettBtn = LinkButton(TranslatePan, "TranslateSettBtn");
  TranslateCloseBtn = new QToolButton(TranslatePan);
  TranslateCloseBtn->setObjectName(QStringLiteral("TranslateCloseBtn"));
  TranslateCloseBtn->setAutoRaise(true);
  TranslateCloseBtn->setText(QStringLiteral("\u2715"));
  Layout->addWidget(TranslateLab);
  Layout->addWidget(TranslateCB);
  Layout->addWidget(TranslateBtn);
  Layout->addWidget(TranslateNeverBtn);
  Layout->addStretch(1);
  Layout->addWidget(TranslateSettBtn);
  Layout->addWidget(TranslateCloseBtn);
  connect(TranslateCB, &QComboBox::currentIndexChanged, this, [this] { TranslateCBChange(); });
  connect(TranslateBtn, &QPushButton::clicked, this, [this] { TranslateBtnClick(); });
  connect(TranslateNeverBtn, &QPushButton::clicked, this, [this] { TranslateNeverBtnClick(); });
  connect(TranslateSettBtn, &QPushButton::clicked, this, [this] {
    if (ShowOptionsHook)
      ShowOptionsHook(this);
  });
  connect(TranslateCloseBtn, &QToolButton::clicked, this, [this] { TranslateCloseBtnClick(); });
  TranslatePan->hide();
}

void TMessageForm::StartTranslateOffer(uint8_t FolderKind)
{
  // Each message starts from the offering state, hidden.
  TranslatePan->hide();
  TranslateCB->show();
  TranslateNeverBtn->show();
  TranslateLab->setText(GetLangStr(TranslateFromText));
  TranslateBtn->setText(GetLangStr(TranslateText));
  TranslateSettBtn->setText(GetLangStr(TranslateSettingsText));
  // Without a hook the settings button would do nothing, so it is not shown.
  TranslateSettBtn->setVisible(bool(ShowOptionsHook));
  if (!FMessage || !TranslationConfigured() || FolderKind == TranslateOutboxKind || FolderKind == TranslateSentKind ||
      FolderKind == TranslateDraftsKind || FolderKind == TranslateTemplatesKind)
    return;
  // Both conditions are needed: a language may be marked as current while its translation is not
  // there, and the bar then goes on to offer one.
  if (!FMessage->Translation().FCurrTranslationFrom.isEmpty() &&
      FMessage->HasTranslation(FMessage->Translation().FCurrTranslationFrom,
                               FMessage->Translation().FCurrTranslationTo))
  {
    ShowTranslated();
    return;
  }
  // Languages found before are used again, which saves a request and works offline.
  if (!FMessage->Translation().FDetectedLangs.isEmpty())
  {
    LangDetectingDone(FMessage->Translation().FDetectedLangs, FMessage->GetidItem());
    return;
  }
  const QString Text = DetectionText(FMessage->GetBodyText(), FMessage->GetBodyHTML());
  // Detection starts without a click, so if CheckOnline says no the bar simply stays hidden; the
  // question in GoOnlineToTranslate is kept for an actual click.
  if (Text.trimmed().isEmpty() || !CheckOnline())
    return;
  // The id goes along with the request because the window may show another message by the time the
  // answer comes.
  StartDetectLanguage(Text, FMessage->GetidItem(), this,
                      [this](const TTranslateAnswer& Answer) { LangDetectingDone(Answer.FResult, Answer.FidMessage); });
}

// Fills the language box from a fresh answer or from the remembered one. An answer for another
// message, or an empty one, changes nothing.
void TMessageForm::LangDetectingDone(const QString& Detected, int64_t idMessage)
{
  if (!FMessage || idMessage != FMessage->GetidItem() || Detected.isEmpty())
    return;
  // Stored only when the result is new, so showing a message again does not write it again. A
  // message without a key keeps the result in memory.
  if (FMessage->Translation().FDetectedLangs != Detected)
  {
    FMessage->Translation().FDetectedLangs = Detected;
    if (!FKey.isEmpty())
      Reported([this] { FMessage->StoreTranslations(); });
  }
  // Clearing and filling the box changes its current index, which would call TranslateCBChange in
  // between; the signals stay blocked until the method ends.
  const QSignalBlocker Quiet(TranslateCB);
  TranslateCB->clear();
  const QStringList Offered = OfferedLanguages(Detected, TargetLanguage(), TranslateNeverList());
  // The visible text is the name and the item data is the code; the clicks read the code alone.
  for (const QString& Code : Offered)
    TranslateCB->addItem(LanguageName(Code), Code);
  // Nothing to offer: the bar stays hidden, as StartTranslateOffer left it.
  if (Offered.isEmpty())
    return;
  // Then every other language, by its name in the user interface's language.
  QList<std::pair<QString, QString>> Others;
  for (const TATLanguage& Language : *TranslationLanguages())
    if (!Offered.contains(Language.FID))
      Others.append({Language.NatNameOn(TargetLanguage()), Language.FID});
  // Pairs compare by name first and by code when the names are equal.
  std::sort(Others.begin(), Others.end());
  for (const auto& Other : Others)
    TranslateCB->addItem(Other.first, Other.second);
  // Selects the first offered language, ahead of the sorted rest.
  TranslateCB->setCurrentIndex(0);
  // Called by hand because the blocked signals did not report the new index, and the "never"
  // button would keep the former language's name.
  TranslateCBChange();
  // A bar the user closed for this message stays closed.
  TranslatePan->setVisible(!FMessage->Translation().FTransIsHidden);
}

bool TMessageForm::GoOnlineToTranslate()
{
  // The user chose to translate: working offline, the program asks to go online rather than
  // ignore the click.
  if (Params::Mail.Offline || WorkOffline)
  {
    // Any reply but yes leaves both offline flags as they were and ends the translation. After a
    // yes both are cleared, as either would keep the program offline, and CheckOnline still has
    // the last word.
    if (PromptMessageBox(GetLangStr(GoOnlineToTranslateText), GetLangStr(TranslateQuestionCaption),
                         MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    Params::Mail.Offline = false;
    WorkOffline = false;
  }
  return CheckOnline();
}

void TMessageForm::TranslateCBChange()
{
  TranslateNeverBtn->setText(GetLangStr(NeverTranslateText).replace(QLatin1String("%s"), TranslateCB->currentText()));
}

// One button with two meanings: it brings back the original while a translation is shown, and
// otherwise translates from the chosen language.
void TMessageForm::TranslateBtnClick()
{
  if (!FMessage)
    return;
  // isHidden reports an explicit hide of the box itself, so it tells the mode even if the bar or
  // window is not visible.
  if (TranslateCB->isHidden())
  {
    // A translation is shown: the original comes back.
    FMessage->Translation().FCurrTranslationFrom.clear();
    FMessage->Translation().FCurrTranslationTo.clear();
    ShowTranslationState();
    return;
  }
  const QString From = TranslateCB->currentData().toString();
  const QString To = TargetLanguage();
  if (From.isEmpty())
    return;
  // Stored translations are read before the test, so one made earlier is shown without a new
  // request.
  if (!FKey.isEmpty())
    FMessage->LoadTranslations();
  if (FMessage->HasTranslation(From, To))
  {
    FMessage->Translation().FCurrTranslationFrom = From;
    FMessage->Translation().FCurrTranslationTo = To;
    ShowTranslationState();
    return;
  }
  if (!GoOnlineToTranslate())
    return;
  // Sends the form the reader is looking at: with the text view open, the plain text goes out even
  // if the message has an HTML body.
  const bool HTML = !TextMem->isVisible() && !FMessage->GetBodyHTML().isEmpty();
  // From and To are captured by value, as the language box may have changed when the answer
  // arrives. An error shows in the status bar; a result is kept only if it is not empty and
  // belongs to the message still shown.
  StartTranslate(HTML ? FMessage->GetBodyHTML() : FMessage->GetBodyText(), FMessage->GetidItem(), HTML, To, From, this,
                 [this, From, To](const TTranslateAnswer& Answer) {
                   if (!Answer.FError.isEmpty())
                     StatusBar1->showMessage(Answer.FError);
                   else if (FMessage && Answer.FidMessage == FMessage->GetidItem() && !Answer.FResult.isEmpty())
                   {
                     FMessage->PutTranslation(From, To, Answer.FResult);
                     TranslateDone(Answer.FResult, Answer.FidMessage);
                   }
                 });
}

// Uses the translation only to test that there is one; the caller has already put the text into
// the message, and the display reads it from there.
void TMessageForm::TranslateDone(const QString& Translation, int64_t idMessage)
{
  if (!FMessage || idMessage != FMessage->GetidItem() || Translation.isEmpty())
    return;
  ShowTranslationState();
}

void TMessageForm::ShowTranslationState()
{
  // A stored message is read again with its translation state, which the reload stores first;
  // a message from a file only shows its body again.
  if (FKey.isEmpty())
    ShowBodyTimer.start();
  else
    UpdateMessage();
}

// Switches the bar to its translated mode. Hiding TranslateCB is what makes the next click on
// TranslateBtn restore the original, so the two have to change together.
void TMessageForm::ShowTranslated()
{
  TranslateBtn->setText(GetLangStr(ShowOriginalText));
  TranslateCB->hide();
  TranslateNeverBtn->hide();
  TranslateLab->setText(GetLangStr(TranslatedFromText)
                          .replace(QLatin1String("%s"), LanguageName(FMessage->Translation().FCurrTranslationFrom)));
  TranslatePan->setVisible(!FMessage->Translation().FTransIsHidden);
}

void TMessageForm::TranslateCloseBtnClick()
{
  if (!FMessage)
    return;
  // Set on the message and stored if it has a key, so the bar does not return when the message is
  // shown again.
  FMessage->Translation().FTransIsHidden = true;
  if (!FKey.isEmpty())
    Reported([this] { FMessage->StoreTranslations(); });
  TranslatePan->hide();
}

// Hides the bar but does not set FTransIsHidden, so StartTranslateOffer judges this message afresh
// next time, with the longer list of languages to leave out.
void TMessageForm::TranslateNeverBtnClick()
{
  const QString Code = TranslateCB->currentData().toString();
  if (!Code.isEmpty())
    AddNeverLanguage(Code);
  TranslatePan->hide();
}
