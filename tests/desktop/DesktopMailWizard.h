#pragma once

#include <QDirIterator>
#include <QFile>
#include <functional>

#include "LoopbackHttpServer.h"
#include "VaultDesktop.h"

// What the scenarios that set a mail account up in the wizard share: the autoconfiguration
// database of example.test on loopback, the wizard's log and its questions answered by Enter.

// The database's handler: Document() for example.test, "404 Not Found" for any other domain.
inline ZelkTest::LoopbackHttpServer::THandler ExampleAutoconfig(std::function<QByteArray()> Document)
{
  return [Document = std::move(Document)](const QByteArray& path, int connection, const std::atomic<bool>&) {
    const bool Known = path == "/v1.1/example.test";
    ZelkTest::LoopbackHttpServer::Send(
      connection, Known ? ZelkTest::LoopbackHttpServer::Response("200 OK", Document(), "Content-Type: text/xml\r\n")
                        : ZelkTest::LoopbackHttpServer::Response("404 Not Found", {}));
  };
}

class TMailWizardDesktop : public TVaultDesktop
{
protected:
  // Waits for the question the wizard asks, leaves its screenshot and answers it with Enter (its
  // default button). Then waits for the wizard to have the keyboard again, or, when another
  // question follows at once (BackToWizard false), only for this one to go.
  void AnswerPrompt(const TWindow& Wizard, const QString& Step, bool BackToWizard = true)
  {
    const TWindow Prompt = WaitForActiveWindowOtherThan(Wizard);
    ASSERT_FALSE(Prompt.isEmpty()) << "no prompt at " << Step.toStdString() << "\n" << WizardLog().toStdString();
    Pause(300);
    Shot(Step);
    Keys("Return");
    ASSERT_TRUE(WaitUntil([&] { return BackToWizard ? ActiveWindow() == Wizard : ActiveWindow() != Prompt; }, 10000))
      << Step.toStdString();
  }
  // What the program's "MailWizard" log holds so far.
  QString WizardLog() const
  {
    QString Text;
    QDirIterator It(Home(), {"MailWizard*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
    {
      QFile File(It.next());
      if (File.open(QIODevice::ReadOnly))
        Text += QString::fromUtf8(File.readAll());
    }
    return Text;
  }
};
