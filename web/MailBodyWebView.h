#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

#include "mail/ui/MailBodyView.h"

class QWebEngineView;

// The page of a message body or of the compose window's editor: only the document it was given
// loads in it; links go to the program's host, new windows are refused, and the editor's
// script reports through the console, which this page reads.
class TMailBodyPage : public QWebEnginePage
{
  Q_OBJECT

public:
  explicit TMailBodyPage(QObject* Parent);

  // The document this page was last given; the one address it may show.
  QUrl Document;

signals:
  // A key the page reported (18 Alt, 27 Escape).
  void KeyFromPage(int Key);
  // A link the page's editor asked to follow (a Ctrl+click in the compose window's body).
  void LinkFromPage(const QUrl& Url);
  // The link the pointer rests on without Ctrl in the compose window's body, empty when none.
  void HintFromPage(const QString& Address);
  // The compose window's editor reports the formatting at the caret (its script's JSON).
  void StateFromPage(const QString& Json);
  // The compose window's editor asks for the verdicts on words (a JSON list) for its spelling.
  void SpellFromPage(const QString& Json);

protected:
  bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType Type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int Line,
                                const QString& Source) override;
};

// A message body in the mail profile (MailBodyProfile.h). Each body shown is offered to the
// profile under an address of its own and withdrawn when the next one comes or the view goes.
class TMailBodyWebView : public TMailBodyView
{
public:
  explicit TMailBodyWebView(QWidget* Parent);
  ~TMailBodyWebView() override;

  // The engine's view inside (the tests watch its loads and finds).
  QWebEngineView* View() const { return FView; }
  TMailBodyPage* BodyPage() const { return FPage; }

  void SetBody(const QString& Html, bool Blocked) override;
  QUrl Document() const override { return FDocument; }
  QUrl Url() const override;
  void ShowImage(const QString& Address, std::function<void(bool)> Done = {}) override;
  void HasHiddenImages(std::function<void(bool)> Done) override;
  void PictureAt(QPoint Point, std::function<void(const QString&)> Done) override;
  void SetZoom(int Percent) override;
  void FindText(const QString& Text, bool Backward, bool CaseSensitive) override;
  void Copy() override;
  void SelectAll() override;
  QString SelectedText() const override;
  TMenuTarget MenuTarget() const override;

private:
  void Offer();

  QWebEngineView* FView;
  TMailBodyPage* FPage;
  QUrl FDocument;
  QString FHtml;
  bool FBlocked = true;
  // The pictures the user let through one by one.
  QList<QUrl> FAllowed;
  // Held while the view lives: the page's answers check it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Fills a frame with a view that gives it the keyboard and asks its frame for the context menu:
// a view whose frame wants a menu of its own (CustomContextMenu) passes the request on.
void EmbedEngineView(QWidget* Frame, QWebEngineView* View);
