// The notifications an archive extraction gives while it runs. Every operation has a default,
// so a sink overrides only what it needs. All calls come on the extracting thread, in this
// order: OnItemCount (and OnItemList when asked for), OnTotal, then per item OnBeforeItem,
// OnAfterItem and OnItemDone with OnRatio in between, and OnArchiveDone last. An archive that
// cannot be opened gives no call at all; one that opens always ends with OnArchiveDone, even
// when an item failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

class ExtractCallback {
 public:
  virtual ~ExtractCallback() = default;

  // The number of items in the archive. True asks for OnItemList.
  virtual bool OnItemCount(uint64_t /*count*/) { return false; }
  // Item names (as stored) and sizes. False ends the extraction before anything is written.
  virtual bool OnItemList(const std::vector<std::u16string>& /*names*/,
                          const std::vector<uint64_t>& /*sizes*/) {
    return true;
  }
  // Once, before the first item: the total size of the files to write, in bytes.
  virtual void OnTotal(uint64_t /*total*/, std::u16string_view /*archive_path*/) {}
  // Repeatedly: bytes read from the archive and bytes written so far. The last call of a
  // successful extraction has `produced` equal to the total.
  virtual void OnRatio(uint64_t /*consumed*/, uint64_t /*produced*/) {}
  // After a file (or link) is in place under its final name, with its full path.
  virtual void OnItemDone(std::u16string_view /*path*/, uint64_t /*size*/) {}
  // Once, when the archive has been processed, successfully or not.
  virtual void OnArchiveDone() {}
  // Before an item is written: the destination and the item's path inside the archive. False
  // stops the extraction (a failure).
  virtual bool OnBeforeItem(std::u16string_view /*dest_dir*/, std::u16string_view /*item*/) {
    return true;
  }
  // After a file has been written, before OnItemDone. False stops the extraction (a failure).
  virtual bool OnAfterItem(std::u16string_view /*path*/) { return true; }
};

}  // namespace kivelo
