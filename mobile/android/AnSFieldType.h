#pragma once

#include <cstdint>

#include "mobile/android/AnSZELKItem.h"

// The definition of a custom field of a kind, exchanged so that field values can name it. A new
// one takes a non-negative 31-bit id.
class TAnSFieldType : public TAnSZELKBaseItem
{
public:
  explicit TAnSFieldType(TAndroidServerExt& Server);

  uint8_t Section() const { return FSection; }
  void SetSection(uint8_t Value) { FSection = Value; }
  bool IsDate() const { return FIsDate; }
  void SetIsDate(bool Value) { FIsDate = Value; }
  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // Flags only; the kinds' field types send their batch too.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  uint8_t FSection = 4;
  bool FIsDate = false;
  int64_t FParentID = 0;
};

// A custom field of password entries.
class TAnSPassFieldType : public TAnSFieldType
{
public:
  using TAnSFieldType::TAnSFieldType;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;
};

// A custom field of to-dos.
class TAnSTaskFieldType : public TAnSFieldType
{
public:
  using TAnSFieldType::TAnSFieldType;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;
};

// A custom field of contacts; parents go to the phone before the fields under them.
class TAnSZELKContFieldType : public TAnSFieldType
{
public:
  using TAnSFieldType::TAnSFieldType;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;
};
