#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

// Base of a server test suite: one server for all tests of the suite. A server that does not
// start, or cannot be given what the suite serves, fails every test (derived SetUp calls this
// SetUp first): a failure in the suite set-up alone would only mark the tests skipped.
namespace ZelkTest
{
template <class TServer>
class TServerSuite : public ::testing::Test
{
protected:
  // Start makes the server and prepares it, returning it as a std::unique_ptr<TServer>.
  template <class TStart>
  static void StartServer(TStart Start)
  {
    try
    {
      FServer = Start().release();
    }
    catch (const std::exception& Error)
    {
      FStartError = Error.what();
    }
  }
  static void SetUpTestSuite()
  {
    StartServer([] { return std::make_unique<TServer>(); });
  }
  static void TearDownTestSuite()
  {
    delete FServer;
    FServer = nullptr;
  }
  void SetUp() override
  {
    if (!FServer)
      throw std::runtime_error(FStartError);
  }

  static inline TServer* FServer = nullptr;
  static inline std::string FStartError;
};
}
