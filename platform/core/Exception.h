#pragma once

#include <QString>
#include <exception>

// Base of every error the program raises, the client layers included. Failures travel
// as exceptions and are shown at the window edge (or turned into a worker's error text);
// the message is already a user-facing text.
class Exception : public std::exception
{
public:
  explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// Declares an exception type E derived from B that only narrows the kind of failure.
#define ZELK_DECLARE_EXCEPTION(E, B) \
  class E : public B                 \
  {                                  \
  public:                            \
    using B::B;                      \
  };
