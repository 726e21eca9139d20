// One installable module as the manifest describes it, plus what an installation learns
// about it. Copied by value; a default record has every flag false, every number 0 and every
// text, buffer and list empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/byte_buffer.h"

namespace kivelo {

struct ModuleInfo {
  bool isArchive = false;     // a 7z package extracted into the product directory
  bool selected = false;      // will be installed (the tick in the module list)
  bool mandatory = false;     // always installed, never offered in the list
  bool wasInstalled = false;  // part of the installation found on the machine
  bool placed = false;        // extracted or otherwise put in place by this process
  bool downloaded = false;    // the package download reached its total
  bool isRelation = false;    // companion of another module; not offered, not reported
  int64_t packageSize = 0;    // announced length of downLoadUrl (local size when embedded)
  int64_t unzipSize = 0;
  int64_t downloadedBytes = 0;
  std::u16string id;
  std::u16string appPath;  // the module key; also the folder it creates in the product directory
  std::u16string widgetver;
  std::u16string name;
  std::u16string desc;
  std::u16string md5;
  // SHA-256 of the package (lower- or upper-case hex); when given, it is checked and md5 is not.
  std::u16string sha256;
  std::u16string downLoadUrl;
  std::u16string smallEnableImgUrl;
  std::u16string introduceVideoUrl;
  std::u16string configUrl;
  std::u16string configSha256;
  ByteBuffer iconImage;
  std::u16string packagePath;  // local file that receives the package
  std::u16string installDir;
  std::vector<std::u16string> secondAppNames;
  std::vector<std::u16string> thirdAppNames;
  std::u16string defaultPaperUrl;  // "WallPaper" only
  std::u16string resourceUrl;      // "Main" only
  std::u16string defaultSkinUrl;   // "Rainmeter" only
  // The SHA-256 of each of those archives.
  std::u16string defaultPaperSha256;
  std::u16string resourceSha256;
  std::u16string defaultSkinSha256;
  std::u16string relationAssemblyId;
  int64_t defaultPaperUnzipSize = 0;
  int64_t defaultSkinUnzipSize = 0;

  bool operator==(const ModuleInfo&) const = default;
};

}  // namespace kivelo
