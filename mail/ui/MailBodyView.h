#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

// Follows a link of a mail body: web and mail addresses go to the desktop, nothing else does.
void OpenMailLink(const QUrl& Url);

// A message body shown by the browser engine, in the mail profile of the web module: only the
// document it was given loads in it. A click on a web or mail link goes to the desktop (or the
// program's own handler of "mailto:"), any other address is refused, and so is every new
// window; the message stays. The view is made by the web module (NewMailBodyView), so that the
// engine is loaded only when a window shows a message.
class TMailBodyView : public QWidget
{
public:
  using QWidget::QWidget;

  // What the view tells its window.
  std::function<void(bool Ok)> OnLoadFinished;
  // A key the page reported (18 Alt, 27 Escape).
  std::function<void(int Key)> OnKeyFromPage;
  // The link the pointer rests on (empty when none).
  std::function<void(const QString& Url)> OnLinkHovered;

  // Shows a prepared document; Blocked holds back its remote content.
  virtual void SetBody(const QString& Html, bool Blocked) = 0;
  virtual QUrl Document() const = 0;
  // The address the page shows now (the document once it has loaded).
  virtual QUrl Url() const = 0;
  // Lets one picture's address through and shows it (the page is shown again with that
  // picture's address back); Done gets whether blocked pictures are left.
  virtual void ShowImage(const QString& Address, std::function<void(bool)> Done = {}) = 0;
  // Whether the page still holds blocked pictures (false when the page cannot answer).
  virtual void HasHiddenImages(std::function<void(bool)> Done) = 0;
  // The address a picture at the point of the view names as the page holds it, blocked ones
  // with their prefix ("" where no picture is); the engine's own menu data gives blocked
  // addresses as "about:blank#blocked".
  virtual void PictureAt(QPoint Point, std::function<void(const QString&)> Done) = 0;
  // The zoom in percent.
  virtual void SetZoom(int Percent) = 0;
  // Finds the text in the page and selects it.
  virtual void FindText(const QString& Text, bool Backward, bool CaseSensitive) = 0;
  virtual void Copy() = 0;
  virtual void SelectAll() = 0;
  virtual QString SelectedText() const = 0;

  // What the pointer was over when the last context menu was asked for.
  struct TMenuTarget
  {
    bool Valid = false;
    bool Picture = false;
    QString Link;
    QUrl Media;
  };
  virtual TMenuTarget MenuTarget() const = 0;
};

// A new view (the web module is loaded on the first call; Exception when it cannot be).
TMailBodyView* NewMailBodyView(QWidget* Parent);
