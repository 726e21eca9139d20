// What the extraction tests share: the fixtures made at build time and views of a tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/drives.h"

namespace kivelo {

inline std::string FixturePath(const std::string& name) {
  return std::string(KIVELO_EXTRACT_FIXTURES) + "/" + name;
}

inline std::u16string Win(const std::string& host) { return platform::FromHostPath(host); }

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// A path as UTF-8 text on every system (Windows' narrow form is its ANSI code page).
inline std::string Utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Everything below `root` by relative path: links with their target, files with their size,
// a hash of their content and (optionally) their modification time, directories likewise.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root,
                                                   bool with_times) {
  std::map<std::string, std::string> items;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = Utf8(std::filesystem::relative(e.path(), root));
    std::string time;
    if (with_times && !e.is_symlink()) {
      time = " t=" +
             std::to_string(std::filesystem::last_write_time(e.path()).time_since_epoch().count() /
                            1'000'000'000);
    }
    if (e.is_symlink()) {
      items[rel] = "link " + Utf8(std::filesystem::read_symlink(e.path()));
    } else if (e.is_directory()) {
      items[rel] = "dir" + time;
    } else {
      std::string data = ReadFile(e.path());
      items[rel] = "file " + std::to_string(data.size()) + " #" +
                   std::to_string(std::hash<std::string>{}(data)) + time;
    }
  }
  return items;
}

}  // namespace kivelo
