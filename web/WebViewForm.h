#pragma once

#include <QDialog>
#include <QString>

class QWebEngineView;
class QWebEngineProfile;

// The modal window in which the user signs in to a provider's authorize page. It watches every
// navigation before it happens and closes as soon as a loopback address (or the Yahoo sign-in
// host) carries a code, or the provider reports that access was denied. The browser keeps no
// cookies or storage (an off-the-record profile) and offers no context menu or developer tools.
class TWebViewForm : public QDialog
{
  Q_OBJECT
public:
  TWebViewForm(QWidget* owner, const QString& URL);
  ~TWebViewForm() override;

  // Takes the code of a navigation: the text after "?code=" or "&code=" (any letter case) up to
  // the next "&", kept as it came. False when there is none, or a code was already taken.
  bool CheckForCode(const QString& URL);
  const QString& Code() const { return FCode; }
  // Called with the target of every navigation before it starts; false stops it.
  bool OnNavigation(const QString& URL);

protected:
  void showEvent(QShowEvent* event) override;

private:
  QWebEngineProfile* FProfile = nullptr;
  QWebEngineView* FWebBrowser = nullptr;
  QString FURL;
  QString FCode;
  QString FYahooHost;
  bool FChecking = false;
  bool FStarted = false;
};

// Shows the window over Owner for the authorize address; false when the user closed it or the
// provider refused, else the code it caught.
bool QueryCodeInWindow(QWidget* Owner, const QString& URL, QString& Code);
