#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QBuffer>
#include <QImage>

#include "TestSupport.h"
#include "foundation/core/Picture.h"
#include "foundation/db/Database.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"

// A vault of 10,000 contacts with names, phone, mail address, company and birthday (so each one
// keeps its yearly event in step), without pictures (argument 0) or each with a 96 x 96 PNG
// picture and crop rectangle (argument 1): storing them all in one transaction, and loading
// them (with argument 1 every picture read, as a list of avatars does). The store also with one
// contact in five dated, as an address book more often is (argument 2).
namespace
{
constexpr int ContactCount = 10000;

TPicture Portrait()
{
  QImage Image(96, 96, QImage::Format_ARGB32);
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Image.setPixel(X, Y, qRgb(X * 2, Y * 2, (X * Y) % 256));
  TPicture Picture;
  Picture.SetImage(Image);
  return Picture;
}

void FillVault(TDB& DB, bool Pictures, int DatedEvery = 1)
{
  const TPicture Picture = Portrait();
  TContactList Contacts(DB);
  for (int I = 0; I < ContactCount; ++I)
  {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, QStringLiteral("Anna %1").arg(I));
    Contact->SetFieldByID(ContactField::LastName, QStringLiteral("Berg \u00f6%1").arg(I % 97));
    Contact->SetFieldByID(3, QStringLiteral("+41 44 %1").arg(1000000 + I));
    Contact->SetFieldByID(5, QStringLiteral("anna%1@example.org").arg(I));
    Contact->SetFieldByID(ContactField::Company, QStringLiteral("Company %1").arg(I % 300));
    if (I % DatedEvery == 0)
      Contact->SetFieldByID(ContactField::Birthday,
                            FormatContactDate(TDateTime::FromQDate(QDate(1950 + I % 50, 1 + I % 12, 1 + I % 28))));
    if (Pictures)
    {
      Contact->SetPicture(&Picture);
      Contact->SetImageCropRect({8, 8, 88, 88});
    }
  }
  Contacts.Store(false);
}

void BM_StoreContacts10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("store%1.zelk").arg(++Round)));
    State.ResumeTiming();
    FillVault(Database, State.range(0) == 1, State.range(0) == 2 ? 5 : 1);
    State.PauseTiming();
    Database.Close();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StoreContacts10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadContacts10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("load.zelk")));
  const bool Pictures = State.range(0) == 1;
  FillVault(Database, Pictures);
  for (auto _ : State)
  {
    TContactList Contacts(Database);
    Contacts.LoadAll();
    int Width = 0;
    if (Pictures)
      for (int I = 0; I < Contacts.Count(); ++I)
        Width += Contacts.Items(I)->GetPicture().Width();
    benchmark::DoNotOptimize(Width + Contacts.Count());
    if (Contacts.Count() != ContactCount || (Pictures && Width != 96 * ContactCount))
      State.SkipWithError("not every contact or picture was loaded");
  }
  Database.Close();
}
BENCHMARK(BM_LoadContacts10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
}
