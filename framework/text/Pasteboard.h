// An in-process store of typed values that views leave with each other:
// text entries and raw data blocks, each kept under a type name. Type
// names are ordered by their UTF-16 code units, so names that differ only
// in letter case are different types. It never touches the system
// clipboard.
#pragma once

#include <map>
#include <memory>

#include "framework/core/UString.h"

namespace Orvanta {

class Data;

class Pasteboard {
 public:
  using DataMap = std::map<UString, Data*>;
  using StringMap = std::map<UString, UString>;

  Pasteboard();
  virtual ~Pasteboard();
  Pasteboard(const Pasteboard&) = delete;
  Pasteboard& operator=(const Pasteboard&) = delete;

  virtual void ClearStrings();
  virtual void ClearData();
  virtual void SetString(const UString& type, const UString& text);
  // Stores a copy of `like` (its size and its bytes) under the type, in
  // place of (and freeing) a block stored there before; answers the stored
  // entry, which stays owned by the pasteboard.
  virtual Data*& AddData(const UString& type, const Data& like);
  // True with the text copied into `text` when the type has one; otherwise
  // false and `text` unchanged.
  virtual bool GetString(const UString& type, UString& text);
  // The block under the type, or null; owned by the pasteboard.
  virtual Data* GetData(const UString& type);
  virtual DataMap& GetDataMap();
  virtual StringMap& GetStringMap();

  // Something the owner of the pasteboard attaches; deleted with it.
  class Attachment {
   public:
    virtual ~Attachment() = default;
  };
  void SetAttachment(std::unique_ptr<Attachment> attachment) { fAttachment = std::move(attachment); }
  Attachment* GetAttachment() const { return fAttachment.get(); }

 private:
  DataMap fDataMap;
  StringMap fStringMap;
  std::unique_ptr<Attachment> fAttachment;
};

}  // namespace Orvanta
