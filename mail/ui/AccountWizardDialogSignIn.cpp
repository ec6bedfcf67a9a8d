// The account wizard's OAuth sign-in on the incoming page: the authorize address opened in the
// embedded window or the system browser, the code caught on loopback or pasted, the token
// exchange on a thread of its own, and the account's address checked against the one typed.
#include "mail/ui/AccountWizardDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "mail/setup/BackgroundCheck.h"
#include "services/google/GoogleSync.h"
#include "services/oauth/LoopbackCatcher.h"
#include "services/oauth/OAuthText.h"
#include "services/oauth/SchemeRedirect.h"
#include "platform/desktop/URLScheme.h"
#include "services/oauth/OutlComSync.h"

namespace
{
constexpr int ErrorCaption = /*lang*/ 80;
constexpr int GoogleRefusedText = /*lang*/ 4270;
constexpr int MicrosoftHintText = /*lang*/ 4277;
constexpr int BrowserHintText = /*lang*/ 4278;
constexpr int OtherAddressText = /*lang*/ 4290;
constexpr int PasteCodeText = /*lang*/ 4293;
constexpr int YahooYandexHintText = /*lang*/ 6457;
constexpr int GoogleScopesText = /*lang*/ 4320;
constexpr int NoRestApiText = /*lang*/ 6516;

// The login an OAuth account signs in with; its password is the refresh token.
const QString OAuthLogin = QStringLiteral("XOAUTH2");

// The error a provider gave for a refused exchange: its description when the answer has one,
// else the status line.
QString ProviderError(const std::exception& Error)
{
  if (const auto* Refused = dynamic_cast<const EHttpProtocolError*>(&Error))
  {
    for (const char* Member : {"error_description", "error"})
      if (const QString Text = ReadJSONMember(Refused->Body(), Member); !Text.isEmpty())
        return Text;
    if (const QString Text = GetErrorMessage(Refused->Body()); !Text.isEmpty())
      return Text;
    return Refused->Message();
  }
  if (const auto* Failed = dynamic_cast<const Exception*>(&Error))
    return Failed->Message();
  return QString::fromUtf8(Error.what());
}

// The Graph's answer for a mailbox it cannot serve, which the "Exchange" item then leaves for
// IMAP.
bool NoRestApi(const QString& Error, const QString& Code)
{
  return Error.compare(QLatin1String("norestapisupport"), Qt::CaseInsensitive) == 0 ||
         Code.compare(QLatin1String("MailboxNotEnabledForRESTAPI"), Qt::CaseInsensitive) == 0;
}
}  // namespace

struct TAccountWizardDialog::TSignInResult
{
  QString AccessToken, RefreshToken, EMail;
  // The provider's error, empty on success.
  QString Error, ErrorCode;
  bool GoogleRefused = false;
  // The user left the mailbox or the address unticked on the consent page.
  bool GoogleScopesMissing = false;
};

void TAccountWizardDialog::UpdateSignInHint()
{
  int Hint = 0;
  if (FWaitingForBrowser)
    Hint = BrowserHintText;
  else if (GoogleCodeEd->isVisibleTo(this))
    Hint = PasteCodeText;
  else if (FCheckResult == crtYahoo || FCheckResult == crtYandex)
    Hint = YahooYandexHintText;
  else if (FCheckResult == crtOutlookCom || FCheckResult == crtOffice365)
    Hint = MicrosoftHintText;
  TagText1->setText(Hint ? GetLangStr(Hint) : QString());
}

void TAccountWizardDialog::SignInNext()
{
  const QString Code = GoogleCodeEd->text().trimmed();
  if (!Code.isEmpty())
    ExchangeCode(Code);
  else
    RequestCode();
}

void TAccountWizardDialog::RequestCode()
{
  const QString Address = EmailEd->text().trimmed();
  // The state ties the redirect to this request: a code from any other is not taken.
  const QString State = NewPkceVerifier();
  QString URL, Path;
  try
  {
    switch (FCheckResult)
    {
      case crtYahoo:
        // Yahoo shows the code on its own page ("oob"): caught by the embedded window, or
        // pasted by the user.
        YahooGetEmailAuthURL(Providers, Address, FCodeVerifier, URL);
        if (!QueryCode)
        {
          OpenForPastedCode(URL);
          return;
        }
        break;
      case crtYandex:
        FCodeVerifier = NewPkceVerifier();
        URL = YandexGetEmailAuthURL(Providers, Address, State, FCodeVerifier);
        Path = QUrl(QString::fromLatin1(LoopbackRedirectURI)).path();
        break;
      case crtOutlookCom:
      case crtOffice365:
        FCodeVerifier = NewPkceVerifier();
        URL = OutlookComGetEmailAuthURL(Providers, Address, State, FCodeVerifier);
        Path = QUrl(QString::fromLatin1(MSRedirectURI)).path();
        break;
      case crtGoogle:
        FCodeVerifier = NewPkceVerifier();
        URL = GoogleGetEmailAuthURL(Providers, Address, FCodeVerifier, State);
        Path = QUrl(Providers.GoogleRedirectURI).path();
        break;
      default:
        return;
    }
  }
  catch (const std::exception& Error)
  {
    // A provider without a client registration in the settings, for one.
    PromptMessageBox(ProviderError(Error), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    return;
  }
  const QUrl Redirect(Providers.GoogleRedirectURI);
  if (FCheckResult == crtGoogle && !Redirect.scheme().isEmpty() && !Redirect.scheme().startsWith(u"http", Qt::CaseInsensitive))
  {
    WaitForScheme(URL, State);
    return;
  }
  if (QueryCode && FCheckResult != crtGoogle)
  {
    const QString Code = QueryCode(URL);
    if (!Code.isEmpty())
      ExchangeCode(Code);
    return;
  }
  if (!FCatcher || FCatcher->Port() == 0)
  {
    // Another program holds the redirect's port: the user pastes the code from the browser.
    OpenForPastedCode(URL);
    return;
  }
  if (Path.isEmpty())
    Path = QStringLiteral("/");
  FCatcher->Expect(Path, State);
  FWaitingForBrowser = true;
  GoogleCodeEd->setEnabled(false);
  UpdateSignInHint();
  MailWizardLogAdd(QStringLiteral("Waiting for the browser's redirect"));
  ShellOpen(URL);
}

void TAccountWizardDialog::WaitForScheme(const QString& URL, const QString& State)
{
  const QString Scheme = QUrl(Providers.GoogleRedirectURI).scheme().toLower();
  if (FRegisteredScheme != Scheme)
  {
    const bool Registered = RegisterScheme ? RegisterScheme(Scheme)
                                           : RegSetZELKAuthProtocol(Scheme, QCoreApplication::applicationFilePath());
    if (!Registered)
    {
      // The desktop cannot bring the redirect back: the user pastes the code from the browser.
      OpenForPastedCode(URL);
      return;
    }
    FRegisteredScheme = Scheme;
  }
  FSchemeState = State;
  SchemeRedirect::Expect(Scheme, [this](const QString& Address) { return OnSchemeRedirect(Address); });
  FWaitingForBrowser = true;
  GoogleCodeEd->setEnabled(false);
  UpdateSignInHint();
  MailWizardLogAdd(QStringLiteral("Waiting for the browser's redirect"));
  ShellOpen(URL);
}

bool TAccountWizardDialog::OnSchemeRedirect(const QString& URL)
{
  // Any program of the user can start this one with an address: only the redirect of this
  // sign-in, by its state, brings a code.
  const QUrlQuery Query{QUrl(URL)};
  const QString Code = Query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (Code.isEmpty() || FSchemeState.isEmpty() ||
      Query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != FSchemeState ||
      !FWaitingForBrowser || PageIndex() != IncomingPage || FWaiting)
    return false;
  OnCodeCaught(Code);
  return true;
}

void TAccountWizardDialog::StopWaitingForBrowser()
{
  FWaitingForBrowser = false;
  // One redirect per sign-in, whichever way it comes.
  FSchemeState.clear();
  SchemeRedirect::Stop(FRegisteredScheme);
  // One redirect per sign-in: the catcher takes nothing more until the next one.
  if (FCatcher)
  {
    FCatcher->TakeCode();
    FCatcher->Expect(QString(), QString());
  }
}

void TAccountWizardDialog::OpenForPastedCode(const QString& URL)
{
  ShellOpen(URL);
  GoogleCodeEd->show();
  GoogleCodeEd->setEnabled(true);
  UpdateSignInHint();
  FocusPageField(GoogleCodeEd);
  UpdateBtn();
}

void TAccountWizardDialog::OnCodeCaught(const QString& Code)
{
  if (!FWaitingForBrowser || PageIndex() != IncomingPage || FWaiting)
    return;
  StopWaitingForBrowser();
  GoogleCodeEd->setEnabled(true);
  UpdateSignInHint();
  // The user is in the browser: the wizard comes back to the front.
  raise();
  activateWindow();
  ExchangeCode(Code);
}

void TAccountWizardDialog::ExchangeCode(const QString& Code)
{
  GoogleCodeEd->clear();
  MailWizardLogAdd(QStringLiteral("Getting tokens"));
  const TCheckResultType Kind = FCheckResult;
  const TOAuthProviders Given = Providers;
  const QString Verifier = FCodeVerifier;
  const int Run = ++FDetectionRun;
  StartWait(true);
  auto Work = [Kind, Given, Verifier, Code] {
    TSignInResult Result;
    // The exchange's traffic stays out of the wizard's log: it carries the code and the tokens.
    const TOAuthLog Log;
    try
    {
      switch (Kind)
      {
        case crtYahoo:
          YahooGetTokens(Given, Code, Result.AccessToken, Result.RefreshToken, Result.EMail, Verifier, Log);
          break;
        case crtYandex:
          YandexGetTokens(Given, Code, Result.AccessToken, Result.RefreshToken, Result.EMail, Verifier, Log);
          break;
        case crtGoogle:
        {
          QString Granted;
          if (!GoogleCalendarsGetToken(Given, Code, Verifier, Result.AccessToken, Result.RefreshToken, Log, &Granted))
          {
            Result.GoogleRefused = true;
            break;
          }
          if (!GoogleMailScopesGranted(Given, Granted))
          {
            Result.GoogleScopesMissing = true;
            Result.AccessToken.clear();
            Result.RefreshToken.clear();
            break;
          }
          GoogleGetEmail(Given, Result.AccessToken, Result.RefreshToken, Result.EMail, Log);
          break;
        }
        default:
          OutlookComGetTokens(Given, Code, OutlookComGetScope(false, false, false, false, true), Result.AccessToken,
                              Result.RefreshToken, Result.EMail, Verifier, Log);
      }
    }
    catch (const std::exception& Error)
    {
      Result.Error = ProviderError(Error);
      if (const auto* Refused = dynamic_cast<const EHttpProtocolError*>(&Error))
        Result.ErrorCode = GetErrorCode(Refused->Body());
      if (Result.Error.isEmpty())
        Result.Error = QStringLiteral("?");
    }
    return Result;
  };
  RunThenReport<TSignInResult>(Work, this, [this, Run](const TSignInResult& Result) {
    if (Run == FDetectionRun)
      OnSignedIn(Result);
  });
}

void TAccountWizardDialog::OnSignedIn(const TSignInResult& Result)
{
  StartWait(false);
  if (Result.GoogleRefused)
  {
    PromptMessageBox(GetLangStr(GoogleRefusedText), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    return;
  }
  if (Result.GoogleScopesMissing)
  {
    PromptMessageBox(GetLangStr(GoogleScopesText), GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    return;
  }
  if (!Result.Error.isEmpty())
  {
    MailWizardLogAdd(QStringLiteral("Sign-in failed"));
    if (ProtocolCB->currentData().toInt() == ExchangeProtocolTag && NoRestApi(Result.Error, Result.ErrorCode))
    {
      // The mailbox cannot be reached through the Graph: IMAP with OAuth is offered instead.
      if (PromptMessageBox(GetLangStr(NoRestApiText), GetLangStr(ErrorCaption), MB_YESNO | MB_ICONQUESTION) ==
          IDYES)
      {
        ProtocolCB->setCurrentIndex(0);
        UpdateMailParams();
        NextBtnClick();
      }
      return;
    }
    // The provider's own words; the wizard stays on the page for another try.
    PromptMessageBox(Result.Error, GetLangStr(ErrorCaption), MB_OK | MB_ICONERROR);
    return;
  }
  MailWizardLogAdd(QStringLiteral("Successful getting tokens"));
  const QString Typed = EmailEd->text().trimmed();
  if (Result.EMail.toLower() != Typed.toLower())
  {
    PromptMessageBox(FormatText(GetLangStr(OtherAddressText), {Result.EMail, Typed}), GetLangStr(ErrorCaption),
                     MB_OK | MB_ICONERROR);
    return;
  }
  InLoginEd->setText(OAuthLogin);
  InPassEd->setText(Result.RefreshToken);
  // What showing the outgoing page does: it signs in as the incoming server does.
  if (OutAuthCB->isChecked())
  {
    OutLoginEd->setText(OAuthLogin);
    OutPassEd->setText(Result.RefreshToken);
  }
  GoToPage(AccountPage);
}
