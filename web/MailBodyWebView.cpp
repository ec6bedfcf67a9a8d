#include "web/MailBodyWebView.h"

#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "mail/html/HTMLToView.h"
#include "web/MailBodyProfile.h"
#include "web/ModuleHost.h"

namespace
{
// The answer of the contract's picture calls: the text "true".
bool IsTrue(const QVariant& Result)
{
  return Result.toString() == QLatin1String("true");
}

}

TMailBodyPage::TMailBodyPage(QObject* Parent) : QWebEnginePage(MailBodyProfile(), Parent) {}

bool TMailBodyPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame)
{
  // The document itself, and a jump to a place in it.
  if (IsMainFrame && Url.adjusted(QUrl::RemoveFragment) == Document)
    return true;
  if (Type == NavigationTypeLinkClicked && ModuleHost().OpenLink)
    ModuleHost().OpenLink(Url);
  return false;
}

QWebEnginePage* TMailBodyPage::createWindow(WebWindowType)
{
  return nullptr;
}

void TMailBodyPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int, const QString&)
{
  static const QString Prefix = QStringLiteral("zelk-key:");
  static const QString LinkPrefix = QStringLiteral("zelk-link:");
  static const QString HintPrefix = QStringLiteral("zelk-hint:");
  static const QString StatePrefix = QStringLiteral("zelk-state:");
  static const QString SpellPrefix = QStringLiteral("zelk-spell:");
  if (Message.startsWith(Prefix))
    emit KeyFromPage(Message.mid(Prefix.size()).toInt());
  else if (Message.startsWith(LinkPrefix))
    emit LinkFromPage(QUrl(Message.mid(LinkPrefix.size())));
  else if (Message.startsWith(HintPrefix))
    emit HintFromPage(Message.mid(HintPrefix.size()));
  else if (Message.startsWith(StatePrefix))
    emit StateFromPage(Message.mid(StatePrefix.size()));
  else if (Message.startsWith(SpellPrefix))
    emit SpellFromPage(Message.mid(SpellPrefix.size()));
}

void EmbedEngineView(QWidget* Frame, QWebEngineView* View)
{
  auto* Layout = new QVBoxLayout(Frame);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(View);
  Frame->setFocusProxy(View);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(View, &QWidget::customContextMenuRequested, Frame, [Frame, View](const QPoint& At) {
    if (Frame->contextMenuPolicy() == Qt::CustomContextMenu)
      emit Frame->customContextMenuRequested(View->mapTo(Frame, At));
  });
}

TMailBodyWebView::TMailBodyWebView(QWidget* Parent)
  : TMailBodyView(Parent), FView(new QWebEngineView(this)), FPage(new TMailBodyPage(FView))
{
  FView->setPage(FPage);
  EmbedEngineView(this, FView);
  setContextMenuPolicy(Qt::NoContextMenu);
  // A shown message takes no drop: files dragged over it go to its window, which attaches them.
  // The browser engine also ended the program when offered an empty address list.
  setAcceptDrops(false);
  FView->setAcceptDrops(false);
  // Some navigations (to "about:blank") never ask the page: whatever replaced the message, the
  // message comes back.
  connect(FView, &QWebEngineView::urlChanged, this, [this](const QUrl& Url) {
    if (!FDocument.isEmpty() && Url.adjusted(QUrl::RemoveFragment) != FDocument)
      FView->load(FDocument);
  });
  connect(FView, &QWebEngineView::loadFinished, this, [this](bool Ok) {
    if (OnLoadFinished)
      OnLoadFinished(Ok);
  });
  connect(FPage, &TMailBodyPage::KeyFromPage, this, [this](int Key) {
    if (OnKeyFromPage)
      OnKeyFromPage(Key);
  });
  connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString& Url) {
    if (OnLinkHovered)
      OnLinkHovered(Url);
  });
}

TMailBodyWebView::~TMailBodyWebView()
{
  // The page goes after this view and answers the calls still pending as it goes: those
  // answers are for a window that is gone.
  FAlive.reset();
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
}

void TMailBodyWebView::SetBody(const QString& Html, bool Blocked)
{
  FHtml = Html;
  FBlocked = Blocked;
  FAllowed.clear();
  Offer();
}

void TMailBodyWebView::Offer()
{
  if (!FDocument.isEmpty())
    WithdrawMailBody(FDocument);
  FDocument = OfferMailBody(FHtml.toUtf8(), FBlocked);
  for (const QUrl& Image : FAllowed)
    AllowMailBodyImage(FDocument, Image);
  FPage->Document = FDocument;
  FView->load(FDocument);
}

void TMailBodyWebView::ShowImage(const QString& Address, std::function<void(bool)> Done)
{
  if (!Address.startsWith(QLatin1String(DisabledImagePrefix), Qt::CaseInsensitive))
    return;
  const QString Real = Address.mid(int(qstrlen(DisabledImagePrefix)));
  // A picture whose address a page script gives back would be fetched on the script's behalf,
  // which the engine refuses; the prepared document itself names it instead. Its addresses are
  // written as the preparation writes them.
  const QString Blocked = QStringLiteral("src=\"%1\"").arg(Address.toHtmlEscaped());
  if (!FHtml.contains(Blocked))
    return;
  FHtml.replace(Blocked, QStringLiteral("src=\"%1\"").arg(Real.toHtmlEscaped()));
  FAllowed << QUrl(Real);
  if (Done)
  {
    auto* Once = new QObject(this);
    connect(FView, &QWebEngineView::loadFinished, Once, [this, Once, Done](bool) {
      Once->deleteLater();
      HasHiddenImages(Done);
    });
  }
  Offer();
}

void TMailBodyWebView::HasHiddenImages(std::function<void(bool)> Done)
{
  const std::weak_ptr<bool> Alive = FAlive;
  FPage->runJavaScript(QStringLiteral("hasHiddenImages()"), QWebEngineScript::ApplicationWorld,
                       [Alive, Done](const QVariant& Result) {
                         if (!Alive.expired())
                           Done(IsTrue(Result));
                       });
}

void TMailBodyWebView::PictureAt(QPoint Point, std::function<void(const QString&)> Done)
{
  const std::weak_ptr<bool> Alive = FAlive;
  // The page counts in its own pixels, which the zoom scales.
  const QPointF At = QPointF(Point) / FView->zoomFactor();
  FPage->runJavaScript(QStringLiteral("getEl(%1, %2)").arg(At.x()).arg(At.y()), QWebEngineScript::ApplicationWorld,
                       [Alive, Done](const QVariant& Result) {
                         if (!Alive.expired())
                           Done(Result.toString());
                       });
}

void TMailBodyWebView::SetZoom(int Percent)
{
  FView->setZoomFactor(Percent / 100.0);
}

QUrl TMailBodyWebView::Url() const
{
  return FView->url();
}

void TMailBodyWebView::FindText(const QString& Text, bool Backward, bool CaseSensitive)
{
  QWebEnginePage::FindFlags Flags;
  if (Backward)
    Flags |= QWebEnginePage::FindBackward;
  if (CaseSensitive)
    Flags |= QWebEnginePage::FindCaseSensitively;
  FView->findText(Text, Flags);
}

void TMailBodyWebView::Copy()
{
  FView->triggerPageAction(QWebEnginePage::Copy);
}

void TMailBodyWebView::SelectAll()
{
  FView->triggerPageAction(QWebEnginePage::SelectAll);
}

QString TMailBodyWebView::SelectedText() const
{
  return FView->selectedText();
}

TMailBodyView::TMenuTarget TMailBodyWebView::MenuTarget() const
{
  TMenuTarget Target;
  if (const QWebEngineContextMenuRequest* Request = FView->lastContextMenuRequest())
  {
    Target.Valid = true;
    Target.Picture = Request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage;
    Target.Link = Request->linkUrl().toString();
    Target.Media = Request->mediaUrl();
  }
  return Target;
}
