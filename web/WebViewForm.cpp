#include "web/WebViewForm.h"

#include "web/ModuleHost.h"

#include <QApplication>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace
{
constexpr int SignInTitleText = /*lang*/ 2661;

// Hands every navigation to the window before it starts.
class TSignInPage : public QWebEnginePage
{
public:
  TSignInPage(QWebEngineProfile* profile, TWebViewForm* form) : QWebEnginePage(profile, form), FForm(form) {}

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
  {
    return FForm->OnNavigation(url.toString(QUrl::FullyEncoded));
  }
  // Pop-ups of the sign-in page stay in this window.
  QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
  TWebViewForm* FForm;
};
}

TWebViewForm::TWebViewForm(QWidget* owner, const QString& URL) : QDialog(owner), FURL(URL)
{
  if (ModuleHost().Text)
    setWindowTitle(ModuleHost().Text(SignInTitleText));
  resize(800, 800);
  if (ModuleHost().YahooLoginHost)
    FYahooHost = ModuleHost().YahooLoginHost();
  // A profile without a storage name is off the record: nothing of the sign-in stays on disk.
  FProfile = new QWebEngineProfile(this);
  FWebBrowser = new QWebEngineView(this);
  FWebBrowser->setPage(new TSignInPage(FProfile, this));
  FWebBrowser->setContextMenuPolicy(Qt::NoContextMenu);
  connect(FWebBrowser->page(), &QWebEnginePage::windowCloseRequested, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FWebBrowser);
  if (!FYahooHost.isEmpty() && FURL.contains(FYahooHost))
    resize(400, 700);
  // Never taller or wider than the screen leaves room for, its frame included.
  if (const QScreen* shown = screen())
  {
    const QSize room = shown->availableGeometry().size() - QSize(40, 80);
    resize(size().boundedTo(room));
  }
}

TWebViewForm::~TWebViewForm()
{
  // The page goes before its profile, which the form frees with its children.
  QWebEnginePage* page = FWebBrowser->page();
  delete FWebBrowser;
  delete page;
}

void TWebViewForm::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (!FStarted)
  {
    FStarted = true;
    FWebBrowser->setUrl(QUrl(FURL));
  }
}

bool TWebViewForm::OnNavigation(const QString& URL)
{
  const bool watched = (!FYahooHost.isEmpty() && URL.contains(FYahooHost)) ||
                       URL.startsWith(QStringLiteral("http://localhost"), Qt::CaseInsensitive);
  if (!watched)
    return true;
  if (CheckForCode(URL))
  {
    accept();
    return false;
  }
  if (FCode.isEmpty() && URL.toLower().contains(QStringLiteral("access_denied")))
  {
    reject();
    return false;
  }
  // After a code nothing else is loaded.
  return FCode.isEmpty();
}

bool TWebViewForm::CheckForCode(const QString& URL)
{
  if (!FCode.isEmpty() || FChecking)
    return false;
  FChecking = true;
  const QString lower = URL.toLower();
  qsizetype at = lower.indexOf(QStringLiteral("?code="));
  if (at < 0)
    at = lower.indexOf(QStringLiteral("&code="));
  if (at >= 0)
  {
    const qsizetype start = at + 6;
    const qsizetype end = URL.indexOf(u'&', start);
    FCode = URL.mid(start, end < 0 ? -1 : end - start);
  }
  FChecking = false;
  return !FCode.isEmpty();
}

bool QueryCodeInWindow(QWidget* Owner, const QString& URL, QString& Code)
{
  TWebViewForm form(Owner, URL);
  if (form.exec() != QDialog::Accepted)
    return false;
  Code = form.Code();
  return true;
}
