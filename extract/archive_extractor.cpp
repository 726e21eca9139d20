/*
 * Unpacks an archive, from a file or from memory, in two passes. The first reads every header,
 * checks names and links and adds up the stated sizes; the second opens the archive again and
 * writes item by item while counting the bytes really produced. Between them a limit is worked out
 * from the declared size and the free drive space, and both the stated total and the running count
 * are held to it. The callback follows along and can stop the run at several points. Once the
 * archive has been opened, each outcome ends with OnArchiveDone.
 */
#include "extract/archive_extractor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "extract/archive_reader.h"
#include "extract/destination_tree.h"
#include "extract/item_path.h"
#include "platform/drives.h"
#include "platform/utf.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// Progress goes out at least this often while a large file is written.
constexpr uint64_t kRatioStep = 1 << 20;

// Declared sizes are estimates; the smaller the package, the more its real size may differ.
constexpr uint64_t kDeclaredSlack = 32u << 20;

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// Compares against the room left instead of adding first, since the sum itself could wrap.
uint64_t AddCapped(uint64_t a, uint64_t b) { return b > kNoLimit - a ? kNoLimit : a + b; }

// One run of ArchiveExtractor::Extract: the archive, the destination and the callback.
class Extraction {
 public:
  // `source.data` set: the archive is in memory and `archive_path` only its name.
  Extraction(std::u16string_view archive_path, ArchiveSource source, int64_t declared_size,
             std::u16string_view dest_dir, ExtractCallback* callback)
      : archive_path_(archive_path),
        source_(std::move(source)),
        declared_size_(declared_size),
        dest_dir_(ToBackslashes(dest_dir)),
        callback_(callback) {}

  ExtractStatus Run();

 private:
  // Logs the reason and hands the status back, so a caller can log and return in one statement.
  ExtractStatus Fail(ExtractStatus status, const std::string& why) const;
  ExtractStatus OpenSource();
  ExtractStatus List();
  ExtractStatus CheckStatedTotal();
  std::string LimitText() const;
  ExtractStatus WriteItems();
  ExtractStatus WriteItem(archive* a, archive_entry* entry);
  void Ratio(archive* a);
  std::u16string WindowsPathOf(const std::vector<std::string>& parts) const;

  std::u16string archive_path_;
  ArchiveSource source_;
  int64_t declared_size_;
  std::u16string dest_dir_;
  ExtractCallback* callback_;
  ArchiveFormat format_ = ArchiveFormat::k7z;
  std::optional<ProbedArchive> probed_;  // until List reads on
  std::optional<DestinationTree> tree_;
  uint64_t stated_total_ = 0;  // of the files, as the headers state
  uint64_t limit_ = kNoLimit;  // on the bytes written
  // Stays empty when the drive's space cannot be found; then only a declared size limits the
  // output.
  std::optional<int64_t> free_bytes_;
  bool over_limit_ = false;  // the running total reached the limit
  // Bytes admitted so far. It never exceeds limit_, which keeps the subtraction limit_ - produced_
  // from wrapping.
  uint64_t produced_ = 0;
  // The value of produced_ at which the next OnRatio is due.
  uint64_t next_ratio_ = kRatioStep;
};

ExtractStatus Extraction::Fail(ExtractStatus status, const std::string& why) const {
  std::fprintf(stderr, "extract: %s: %s\n", WideToUtf8(archive_path_).c_str(), why.c_str());
  return status;
}

ExtractStatus Extraction::Run() {
  std::optional<std::string> dest_host = platform::ToHostPath(dest_dir_);
  if (!dest_host) return Fail(ExtractStatus::kBadPath, "path cannot be mapped");
  ScopedUtf8Locale utf8_names;
  // Failures up to this point return without OnArchiveDone, because no archive was opened.
  if (ExtractStatus status = OpenSource(); status != ExtractStatus::kOk) return status;

  // From here the archive counts as open: whatever happens, the callback hears the end.
  std::string error;
  ExtractStatus status = List();
  if (status == ExtractStatus::kOk) status = CheckStatedTotal();
  if (status == ExtractStatus::kOk) {
    // The tree is opened only after both checks have passed, so a refused archive never gets as
    // far as the destination.
    tree_ = DestinationTree::Open(*dest_host, &error);
    status = tree_ ? WriteItems() : Fail(ExtractStatus::kWriteFailed, error);
  }
  // A bomb's partial output can fill the disk; other failures leave whole files that the next
  // run replaces.
  if (tree_ && status == ExtractStatus::kTooLarge) tree_->RemoveCreated();
  // Finish runs after a failed extraction too, but its own failure is reported only if all went
  // well before; otherwise the first error stands.
  if (tree_ && !tree_->Finish(&error) && status == ExtractStatus::kOk) {
    status = Fail(ExtractStatus::kUnsafeItem, error);
  }
  if (callback_ != nullptr) callback_->OnArchiveDone();
  return status;
}

// The archive's format, found by the readers in turn; a file must be one.
ExtractStatus Extraction::OpenSource() {
  // Null data means the archive is a file. An archive in memory skips the path mapping and the
  // file test.
  if (source_.data == nullptr) {
    std::optional<std::string> archive_host = platform::ToHostPath(archive_path_);
    if (!archive_host) return Fail(ExtractStatus::kBadPath, "path cannot be mapped");
    source_.host_path = *archive_host;
    std::error_code ec;
    // With the error_code overload a missing or unreadable path yields false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(platform::ToUtf16(source_.host_path), ec)) {
      return Fail(ExtractStatus::kCannotOpen, "no such archive file");
    }
  }
  std::string error;
  probed_ = ProbeArchive(source_, &error);
  if (!probed_) return Fail(ExtractStatus::kCannotOpen, "not a readable archive: " + error);
  format_ = probed_->format;
  return ExtractStatus::kOk;
}

// Reads every header once before anything is written: the total for progress and the size
// limit, and every path and link checked, so an archive with an escaping item writes nothing
// at all.
ExtractStatus Extraction::List() {
  std::string error;
  // Goes on from the first header, which the probe read.
  ArchiveHandle a = std::move(probed_->reader);
  archive_entry* entry = probed_->first_entry;
  int r = probed_->first_result;
  std::vector<std::u16string> names;
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  // ARCHIVE_WARN still delivers a usable header, so it does not end the listing. If the first
  // result is already ARCHIVE_EOF, the body never runs and zero items are reported.
  for (; r == ARCHIVE_OK || r == ARCHIVE_WARN; r = archive_read_next_header(a.get(), &entry)) {
    std::optional<std::string> stored = EntryPath(format_, entry, source_.host_path);
    if (!stored) return Fail(ExtractStatus::kDamaged, "an item name cannot be read");
    std::optional<std::vector<std::string>> parts = SplitItemPath(*stored, &error);
    if (!parts) return Fail(ExtractStatus::kUnsafeItem, "item \"" + *stored + "\": " + error);
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      std::optional<std::string> target = EntryLinkTarget(entry);
      if (!target || !LinkTargetStaysInside(*parts, *target)) {
        return Fail(ExtractStatus::kUnsafeItem,
                    "link \"" + *stored + "\" leads outside the destination");
      }
    }
    // Every item's size goes into the list for the callback, but only regular files count towards
    // the total.
    uint64_t size = StatedSize(entry);
    // Capped: a sum that wrapped around would pass any limit.
    if (archive_entry_filetype(entry) == AE_IFREG) total = AddCapped(total, size);
    names.push_back(Utf8ToWide(*stored));
    sizes.push_back(size);
  }
  // Any end other than ARCHIVE_EOF means the list broke off early; nothing has been written yet.
  if (r != ARCHIVE_EOF)
    return Fail(ExtractStatus::kDamaged, "cannot read the item list: " + ArchiveErrorText(a.get()));
  if (callback_ != nullptr) {
    // OnItemCount returning false only skips the list; it is OnItemList returning false that stops
    // the run.
    if (callback_->OnItemCount(names.size()) && !callback_->OnItemList(names, sizes)) {
      return Fail(ExtractStatus::kStopped, "stopped before extracting");
    }
    callback_->OnTotal(total, archive_path_);
  }
  stated_total_ = total;
  return ExtractStatus::kOk;
}

// The limit on what may be written, and the stated total against it before anything is.
ExtractStatus Extraction::CheckStatedTotal() {
  if (declared_size_ > 0) {
    const auto declared = static_cast<uint64_t>(declared_size_);
    // Twice the declared size plus the slack: 10 MiB declared allows 52 MiB. Without a declared
    // size limit_ stays at kNoLimit.
    limit_ = AddCapped(AddCapped(declared, declared), kDeclaredSlack);
  }
  if (std::optional<platform::DriveSpace> space = platform::GetDriveSpace(dest_dir_[0])) {
    free_bytes_ = std::max<int64_t>(space->free_bytes, 0);
    // The smaller bound wins: with 52 MiB allowed but 40 MiB free, the limit is 40 MiB. A total
    // exactly at the limit passes.
    limit_ = std::min(limit_, static_cast<uint64_t>(*free_bytes_));
  }
  if (stated_total_ <= limit_) return ExtractStatus::kOk;
  return Fail(ExtractStatus::kTooLarge, "its items unpack to " + std::to_string(stated_total_) +
                                            " bytes, more than the " + LimitText());
}

std::string Extraction::LimitText() const {
  std::string text = std::to_string(limit_) + " bytes allowed (";
  text += declared_size_ > 0 ? "declared " + std::to_string(declared_size_) + " bytes"
                             : "no declared size";
  text += free_bytes_ ? ", " + std::to_string(*free_bytes_) + " bytes free on the drive)"
                      : ", free space unknown)";
  return text;
}

ExtractStatus Extraction::WriteItems() {
  std::string error;
  // List used up the probe's reader, so the second pass starts over from the first item, with the
  // format already known.
  ArchiveHandle a = OpenArchiveAs(format_, source_, &error);
  if (!a) return Fail(ExtractStatus::kCannotOpen, error);
  archive_entry* entry = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    ExtractStatus status = WriteItem(a.get(), entry);
    if (status != ExtractStatus::kOk) return status;
  }
  if (r != ARCHIVE_EOF)
    return Fail(ExtractStatus::kDamaged, "cannot read the next item: " + ArchiveErrorText(a.get()));
  // A last report, since the bytes written after the latest step may not have reached the next
  // one. Filter -1 is the one nearest the source, so the first number counts packed bytes read.
  if (callback_ != nullptr) callback_->OnRatio(archive_filter_bytes(a.get(), -1), produced_);
  return ExtractStatus::kOk;
}

ExtractStatus Extraction::WriteItem(archive* a, archive_entry* entry) {
  std::string error;
  // The names are read afresh in this pass, so they go through the same split again before any
  // path is built from them.
  std::optional<std::string> stored = EntryPath(format_, entry, source_.host_path);
  std::optional<std::vector<std::string>> parts;
  if (stored) parts = SplitItemPath(*stored, &error);
  if (!parts) return Fail(ExtractStatus::kUnsafeItem, "item name changed between reads");
  const std::u16string item = Utf8ToWide(*stored);
  // Asked before the item's type is looked at, so the callback hears of directories and skipped
  // items as well.
  if (callback_ != nullptr && !callback_->OnBeforeItem(dest_dir_, item)) {
    return Fail(ExtractStatus::kStopped, "stopped before \"" + *stored + "\"");
  }

  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFDIR) {
    // All parts name directories here, while a file or link leaves out its last part: "a/b/c.txt"
    // needs only a/b.
    std::optional<std::string> dir = tree_->MakeDirectory(*parts, parts->size(), &error);
    if (!dir) return Fail(ExtractStatus::kWriteFailed, error);
    tree_->RememberDirectoryTimes(*dir, entry);
    // Directories end here, without OnAfterItem or OnItemDone.
    return ExtractStatus::kOk;
  }
  if (type != AE_IFREG && type != AE_IFLNK) {
    // Called only for its log line; the odd item does not fail the archive.
    Fail(ExtractStatus::kOk, "skipped \"" + *stored + "\": not a file, link or directory");
    return ExtractStatus::kOk;
  }
  // A directory item may have no parts, but below, size() - 1 and back() need at least one.
  if (parts->empty()) return Fail(ExtractStatus::kDamaged, "a file item has no name");
  if (archive_entry_hardlink(entry) != nullptr) {
    return Fail(ExtractStatus::kDamaged, "\"" + *stored + "\": hard links are not supported");
  }
  if (archive_entry_is_encrypted(entry)) {
    return Fail(ExtractStatus::kEncrypted,
                "\"" + *stored + "\" is encrypted (no password is given)");
  }

  std::optional<std::string> dir = tree_->MakeDirectory(*parts, parts->size() - 1, &error);
  if (!dir) return Fail(ExtractStatus::kWriteFailed, error);
  const std::string& name = parts->back();
  if (type == AE_IFLNK) {
    std::optional<std::string> target = EntryLinkTarget(entry);
    if (!target || !tree_->WriteLink(*dir, name, *target, &error)) {
      return Fail(ExtractStatus::kUnsafeItem, target ? error : "a link target cannot be read");
    }
  } else {
    // Decides whether n more bytes may be written and counts them if so. With a limit of 100 and
    // 90 produced, 10 more are admitted and 11 are refused.
    auto admit = [this, a](uint64_t n) {
      if (n > limit_ - produced_) {
        // Tells this refusal apart from a file that outgrows its own stated size; both come back
        // as kTooLarge.
        over_limit_ = true;
        return false;
      }
      produced_ += n;
      if (produced_ >= next_ratio_) Ratio(a);
      return true;
    };
    switch (tree_->WriteFile(a, entry, *dir, name, admit, &error)) {
      case DataResult::kDone:
        break;
      case DataResult::kDamaged:
        return Fail(ExtractStatus::kDamaged, "\"" + *stored + "\": " + error);
      case DataResult::kWriteFailed:
        return Fail(ExtractStatus::kWriteFailed, "\"" + *stored + "\": " + error);
      case DataResult::kTooLarge:
        return Fail(ExtractStatus::kTooLarge,
                    over_limit_ ? "\"" + *stored + "\" takes the archive past the " + LimitText()
                                : "\"" + *stored + "\" decodes past its stated size of " +
                                      std::to_string(StatedSize(entry)) + " bytes (" + error + ")");
    }
  }

  const std::u16string path = WindowsPathOf(*parts);
  if (callback_ != nullptr) {
    // If the callback stops here, the item is already written but OnItemDone is not called for it.
    if (!callback_->OnAfterItem(path)) {
      return Fail(ExtractStatus::kStopped, "stopped after \"" + *stored + "\"");
    }
    // Passes the size from the header, not the count of bytes written.
    callback_->OnItemDone(path, StatedSize(entry));
  }
  return ExtractStatus::kOk;
}

void Extraction::Ratio(archive* a) {
  // Measured from the current count and not from the old threshold, so one big block that crosses
  // several steps causes a single report.
  next_ratio_ = produced_ + kRatioStep;
  if (callback_ != nullptr) callback_->OnRatio(archive_filter_bytes(a, -1), produced_);
}

// For the destination C:\out and the parts a and b.txt this gives C:\out\a\b.txt.
std::u16string Extraction::WindowsPathOf(const std::vector<std::string>& parts) const {
  // A drive root keeps its one backslash.
  std::u16string path = AddBackslash(dest_dir_);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += u'\\';
    path += Utf8ToWide(parts[i]);
  }
  return path;
}

}  // namespace

ArchiveExtractor::ArchiveExtractor(std::u16string archive_path)
    : archive_path_(std::move(archive_path)) {}

// Keeps only the pointer, so the caller's bytes must stay in place until Extract has returned.
ArchiveExtractor::ArchiveExtractor(const uint8_t* data, size_t size, std::u16string name)
    : archive_path_(std::move(name)), data_(data), size_(size) {
  // Null marks a file: an empty buffer still reads from memory.
  static const uint8_t kNothing = 0;
  if (data_ == nullptr) {
    data_ = &kNothing;
    size_ = 0;
  }
}

ExtractStatus ArchiveExtractor::Extract(std::u16string_view dest_dir, ExtractCallback* callback) {
  owner_.Check();
  ArchiveSource source;
  // For a file the source stays at its defaults, and its null data sends OpenSource to the path
  // instead.
  if (data_ != nullptr) source = {WideToUtf8(archive_path_), data_, size_};
  // Each call builds a new Extraction, so counters and limits never carry over from one run to the
  // next.
  return Extraction(archive_path_, std::move(source), declared_size_, dest_dir, callback).Run();
}

}  // namespace kivelo
