#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>

// The page of a message body: only the document it was given loads in it. A click on a web or
// mail link goes to the desktop (or the program's own handler of "mailto:"), any other address
// is refused, and so is every new window; the message stays.
// Follows a link of a mail body: web and mail addresses go to the desktop, nothing else does.
void OpenMailLink(const QUrl& Url);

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
class TMailBodyView : public QWebEngineView
{
  Q_OBJECT

public:
  explicit TMailBodyView(QWidget* Parent);
  ~TMailBodyView() override;

  TMailBodyPage* BodyPage() const { return FPage; }
  // Shows a prepared document; Blocked holds back its remote content.
  void SetBody(const QString& Html, bool Blocked);
  const QUrl& Document() const { return FDocument; }
  // Lets one picture's address through and shows it (the page is shown again with that
  // picture's address back); Done gets whether blocked pictures are left.
  void ShowImage(const QString& Address, std::function<void(bool)> Done = {});
  // Whether the page still holds blocked pictures (false when the page cannot answer).
  void HasHiddenImages(std::function<void(bool)> Done);
  // The address a picture at the point of the view names as the page holds it, blocked ones
  // with their prefix ("" where no picture is); the engine's own menu data gives blocked
  // addresses as "about:blank#blocked".
  void PictureAt(QPoint Point, std::function<void(const QString&)> Done);
  // The zoom in percent.
  void SetZoom(int Percent);

private:
  void Offer();

  TMailBodyPage* FPage;
  QUrl FDocument;
  QString FHtml;
  bool FBlocked = true;
  // The pictures the user let through one by one.
  QList<QUrl> FAllowed;
  // Held while the view lives: the page's answers check it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
