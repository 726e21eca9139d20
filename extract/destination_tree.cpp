// What the destination tree does the same way on every system; the file operations under it
// are in destination_tree_{posix,win}.cpp.
#include "extract/destination_tree.h"

#include <algorithm>

namespace kivelo {

std::vector<std::string> DestinationTree::MissingDirectories(std::string host_root) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  while (host_root.size() > 1 && separator(host_root.back())) host_root.pop_back();
  std::vector<std::string> missing;
  while (!host_root.empty() && !Exists(host_root)) {
    missing.push_back(host_root);
    auto cut = std::find_if(host_root.rbegin(), host_root.rend(), separator);
    if (cut == host_root.rend()) break;
    host_root.erase(std::prev(cut.base()), host_root.end());
  }
  std::reverse(missing.begin(), missing.end());
  return missing;
}

void DestinationTree::RemoveCreated() {
  owner_.Check();
  for (const std::string& item : created_items_) RemoveItem(item);
  created_items_.clear();
  // Latest first: a directory's children were made after it.
  for (auto it = created_dirs_.rbegin(); it != created_dirs_.rend(); ++it) {
    RemoveEmptyDirectory(*it);
  }
  created_dirs_.clear();
  last_dir_key_.clear();
}

}  // namespace kivelo
