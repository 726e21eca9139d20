// kivelo-repo-builder: makes a complete demo package repository for the dev server (manifest,
// 7z packages holding small sample product files, icons, configuration files, resource
// archives, their sha256 and md5 values), signed with a minisign key (widgets_config.kive.sig
// beside the manifest), or the package archive an embedded-mode installer carries.
//
//   kivelo-repo-builder --out DIR --base-url http://127.0.0.1:8080/install/ [--payload BYTES]
//   kivelo-repo-builder --embedded FILE [--payload BYTES]
//   kivelo-repo-builder --sign FILE            (writes FILE.sig)
//   [--sign-key KEY] [--signed-at SECONDS] [--unsigned] [--7zip]
#include <archive.h>
#include <archive_entry.h>
#include <cairo.h>
#include <glib.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "util/digest.h"
#include "util/minisign.h"

namespace {

namespace fs = std::filesystem;

// Callers fill this by position, as {path, data} or {path, data, true}, so the order of the fields
// matters.
struct File {
  std::string path;  // inside the archive
  std::string data;
  bool executable = false;
};

// Sample payload: compressible but not trivial, the same for the same seed.
std::string Payload(size_t bytes, unsigned seed) {
  // A draw adds either 16 random bytes (about one time in seven; these hardly compress) or a word:
  // a draw of 8 leaves 1 over 7, so it adds kWords[8], "frame ".
  static const char* kWords[] = {"wallpaper ", "kivelo ", "theme ", "widget ", "render ",
                                 "desktop ",   "skin ",   "live ",  "frame ",  "layer "};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes) {
    uint32_t r = rng();
    if (r % 7 == 0) {
      for (int i = 0; i < 16 && out.size() < bytes; ++i) out.push_back(char(rng() & 0xFF));
    } else {
      out += kWords[r % 10];
    }
  }
  // The last word may run past the end, so the surplus is cut: for 10 bytes, "kivelo " and "theme
  // " make 13, and 3 go.
  out.resize(bytes);
  return out;
}

// The interpreter line must come first, since it lets a file named like KIVELO.exe run as a shell
// script. The body brings its own newlines.
std::string Script(const std::string& body) { return "#!/bin/sh\n" + body; }

// A 7z archive (LZMA2) of the files, as the packages are.
std::string SevenZip(const std::vector<File>& files) {
  struct archive* a = archive_write_new();
  archive_write_set_format_7zip(a);
  archive_write_set_bytes_in_last_block(a, 1);  // no padding after the archive
  archive_write_set_format_option(a, "7zip", "compression", "lzma2");
  std::string out;
  // libarchive hands its output to this callback with &out as the user pointer, so the archive is
  // built in memory. The lambda captures nothing, as a C function pointer requires.
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return la_ssize_t(n);
      },
      nullptr);
  // Directories already written, so that files sharing a parent give it one entry. operator[] adds
  // an unknown name as false, which lets the lookup below serve as the test.
  std::map<std::string, bool> dirs;
  for (const auto& f : files) {
    // Goes through the slashes from left to right, so parents come before children:
    // "Resources/lang/zh-CN.txt" gives "Resources", then "Resources/lang". A path without a slash
    // adds no directory.
    for (size_t slash = f.path.find('/'); slash != std::string::npos;
         slash = f.path.find('/', slash + 1)) {
      std::string dir = f.path.substr(0, slash);
      if (dirs[dir]) continue;
      dirs[dir] = true;
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, dir.c_str());
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, 0755);
      // The fixed time keeps the moment of packing out of the archive, so the hashes in the
      // manifest do not change merely because the tool ran later.
      archive_entry_set_mtime(e, 1765584000, 0);
      archive_write_header(a, e);
      archive_entry_free(e);
    }
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.path.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, f.executable ? 0755 : 0644);
    archive_entry_set_size(e, la_int64_t(f.data.size()));
    archive_entry_set_mtime(e, 1765584000, 0);
    archive_write_header(a, e);
    archive_write_data(a, f.data.data(), f.data.size());
    archive_entry_free(e);
  }
  // `out` is complete only after the close, which writes what the format still holds back, the 7z
  // list of entries included. A failure here ends the program, so callers get no error to check.
  if (archive_write_close(a) != ARCHIVE_OK) {
    std::fprintf(stderr, "kivelo-repo-builder: %s\n", archive_error_string(a));
    std::exit(1);
  }
  archive_write_free(a);
  return out;
}

// A 48x48 icon: a coloured rounded square with a white mark of one of a few shapes. Drawn
// without text, so the tool needs no fonts.
std::string Icon(const std::string& name, unsigned hue) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
  cairo_t* cr = cairo_create(s);
  // Red and green each take 0, 0.5 or 1 while blue stays, which makes nine colours before they
  // repeat: hue 5 gives red 1 (5 % 3 = 2) and green 0.5 (5 / 3 = 1).
  double r = (hue % 3) / 2.0, g = ((hue / 3) % 3) / 2.0, b = 0.6;
  cairo_set_source_rgb(cr, r, g, b);
  // The four arcs are the corners; cairo joins the end of one to the start of the next with a
  // straight edge. Centres at 10 and 38 with radius 8 put the square's edges at 2 and 46.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 38, 10, 8, -G_PI / 2, 0);
  cairo_arc(cr, 38, 38, 8, 0, G_PI / 2);
  cairo_arc(cr, 10, 38, 8, G_PI / 2, G_PI);
  cairo_arc(cr, 10, 10, 8, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The length of the name picks the mark: "Companion" has 9 letters and gets the circle, "Main"
  // has 4 and gets the square.
  switch (name.size() % 3) {
    case 0:
      cairo_arc(cr, 24, 24, 11, 0, 2 * G_PI);
      break;
    case 1:
      cairo_rectangle(cr, 13, 13, 22, 22);
      break;
    default:
      cairo_move_to(cr, 24, 11);
      cairo_line_to(cr, 37, 35);
      cairo_line_to(cr, 11, 35);
      cairo_close_path(cr);
      break;
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* user, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

std::string Md5(const std::string& data) {
  gchar* hex = g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string out = hex;
  g_free(hex);
  return out;
}

std::string Sha256(const std::string& data) { return kivelo::Sha256Hex(data.data(), data.size()); }

// The manifest names a file as the base URL followed by its key in `files`, so a key and the URL
// written for it have to change together.
struct Repo {
  std::map<std::string, std::string> files;  // name in the repository -> content
  Json::Value manifest{Json::arrayValue};
};

size_t UnpackedSize(const std::vector<File>& files) {
  size_t n = 0;
  for (const auto& f : files) n += f.data.size();
  return n;
}

// With --7zip, packages are packed by 7-Zip itself with the settings publishers use, in turn:
// BCJ2 with a 32 MiB LZMA dictionary, LZMA2 at -mx=9, PPMd at -mx=9, Deflate.
bool g_packed_by_7zip = false;

// Lays the files out in a temporary tree, runs 7zz over it and reads the archive back. Each call
// takes the next of kMethods, so the order of calls in Build decides which package gets which:
// Main BCJ2, Browser LZMA2, Launch PPMd, KiveloBrowser Deflate, WallPaper BCJ2 again.
std::string PackedBy7zip(const std::vector<File>& files) {
  static const char* const kMethods[] = {
      "-m0=BCJ2 -m1=LZMA:d=32m -m2=LZMA:d=1m -m3=LZMA:d=1m -mb0:1 -mb0s1:2 -mb0s2:3",
      "-m0=LZMA2 -mx=9", "-m0=PPMd -mx=9", "-m0=Deflate -mx=9"};
  static size_t turn = 0;
  char dir_template[] = "/tmp/kivelo-repo-builder-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return {};
  for (const auto& f : files) {
    fs::path path = fs::path(dir) / "tree" / f.path;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << f.data;
    if (f.executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
  }
  const std::string out = std::string(dir) + "/package.7z";
  // The cd makes the stored paths relative to the tree. What 7zz prints goes to stderr because
  // main prints the result's path on stdout.
  const std::string cmd = "cd '" + std::string(dir) + "/tree' && 7zz a -bso0 -bsp0 '" + out + "' " +
                          kMethods[turn++ % 4] + " . >&2";
  std::string archive;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(out, std::ios::binary);
    archive.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Removed before the check below, since the failure path exits the program.
  fs::remove_all(dir);
  if (archive.empty()) {
    std::fprintf(stderr, "kivelo-repo-builder: 7zz could not pack a package\n");
    std::exit(1);
  }
  return archive;
}

// Returns the stored bytes so that the caller hashes exactly those. Packing again for the hash
// would not do: with --7zip the next call uses another method.
std::string AddPackage(Repo& repo, const std::string& name, const std::vector<File>& files) {
  std::string archive = g_packed_by_7zip ? PackedBy7zip(files) : SevenZip(files);
  repo.files["packages/" + name] = archive;
  return archive;
}

Repo Build(const std::string& base, size_t payload) {
  Repo repo;
  // Every package carries an equal share of the payload, so a scaled repository stays balanced.
  const size_t share = payload / 8;
  // Raised with each data.bin, so that packages get different bytes while runs with the same
  // payload repeat them.
  unsigned seed = 1;
  auto product = [&](const std::string& folder, std::vector<std::string> programs) {
    std::vector<File> files;
    for (const auto& p : programs) {
      files.push_back({folder + "/" + p, Script("echo " + p + " \"$@\"\n"), true});
    }
    files.push_back({folder + "/readme.txt", "奇乐奇乐 " + folder + "\n"});
    // A payload below 8 bytes makes the share 0 and leaves data.bin out; the default of 65536
    // gives 8192.
    if (share) files.push_back({folder + "/data.bin", Payload(share, seed++)});
    return files;
  };
  // Besides returning the entry, puts the package and the icon into `repo` under the names its
  // URLs use. The caller must still append the entry.
  auto element = [&](const std::string& id, const std::string& app, const std::string& ver,
                     const std::string& name, const std::string& desc,
                     const std::vector<File>& files) {
    Json::Value e;
    e["id"] = id;
    e["appPath"] = app;
    e["widgetver"] = ver;
    e["name"] = name;
    e["desc"] = desc;
    std::string pkg = app + "-" + ver + ".7z";
    std::string archive = AddPackage(repo, pkg, files);
    e["downLoadUrl"] = base + "packages/" + pkg;
    e["md5"] = Md5(archive);
    e["sha256"] = Sha256(archive);
    e["unzipSize"] = Json::Value::Int64(UnpackedSize(files));
    e["isForceDownLoad"] = "0";
    e["smallEnableImgUrl"] = base + "icons/" + app + ".png";
    // The hue is the number of files held before this icon goes in, as the right side is evaluated
    // first: for Main that is 1, its package. Adding files earlier in Build therefore recolours
    // later icons.
    repo.files["icons/" + app + ".png"] = Icon(app, unsigned(repo.files.size()));
    return e;
  };

  // Main with its browser and launcher companions.
  Json::Value main = element("1", "Main", "2.1.0", "奇乐奇乐", "桌面动态壁纸",
                             product("Main", {"KIVELO.exe", "Renderer.exe", "kiveloservice.exe"}));
  main["isForceDownLoad"] = 1;
  main["secondAppName"] = "Starter.exe,KIVELO.exe,";
  main["thirdAppName"] = "Renderer.exe";
  std::vector<File> browser = product("Browser", {"webhost.exe"});
  main["browserSha256"] = Sha256(AddPackage(repo, "Browser-2.1.0.7z", browser));
  main["browserVer"] = "2.1.0";
  main["browserUnzipSize"] = std::to_string(UnpackedSize(browser));
  main["browserUrl"] = base + "packages/Browser-2.1.0.7z";
  // These lie at the top level of their archive, without a folder or a share of the payload.
  // Starter.exe records its arguments in started.txt beside itself, which shows that it ran.
  std::vector<File> launch = {
      {"Starter.exe", Script("echo started \"$@\" > \"$(dirname \"$0\")/started.txt\"\n"), true},
      {"uninstall.exe", Script("echo uninstall\n"), true}};
  main["launchSha256"] = Sha256(AddPackage(repo, "Launch-2.1.0.7z", launch));
  main["launchVer"] = "2.1.0";
  main["launchUnzipSize"] = Json::Value::Int64(UnpackedSize(launch));
  main["launchUrl"] = base + "packages/Launch-2.1.0.7z";
  // Resource archives go through SevenZip even with --7zip, so they do not use up a turn of its
  // methods.
  repo.files["resources/mainresource.7z"] =
      SevenZip({{"Resources/skin.ini", "[skin]\nname=default\n"},
                {"Resources/lang/zh-CN.txt", "简体中文\n"}});
  main["resourceUrl"] = base + "resources/mainresource.7z";
  main["resourceSha256"] = Sha256(repo.files["resources/mainresource.7z"]);
  main["configUrl"] = base + "config/main.kive";
  repo.files["config/main.kive"] = "{\"module\":\"Main\"}\n";
  main["configSha256"] = Sha256(repo.files["config/main.kive"]);
  repo.manifest.append(main);

  Json::Value browser_module = element("2", "KiveloBrowser", "3.0.1", "奇乐浏览器", "内置浏览器",
                                       product("KiveloBrowser", {"KiveloBrowser.exe"}));
  browser_module["isForceDownLoad"] = "1";
  browser_module["secondAppName"] = "KiveloBrowser.exe";
  repo.manifest.append(browser_module);

  Json::Value wall = element("3", "WallPaper", "1.4.0", "动态壁纸", "海量高清动态壁纸",
                             product("WallPaper", {"WallPaper.exe"}));
  repo.files["resources/defaultpaper.7z"] =
      SevenZip({{"Ocean/theme.kive", "{\"theme\":\"Ocean\"}\n"},
                {"Ocean/preview.txt", "ocean\n"},
                {"Forest/theme.kive", "{\"theme\":\"Forest\"}\n"}});
  wall["defaultPaperUrl"] = base + "resources/defaultpaper.7z";
  wall["defaultPaperSha256"] = Sha256(repo.files["resources/defaultpaper.7z"]);
  wall["defaultPaperUnzipSize"] = 64;
  wall["configUrl"] = base + "config/wallpaper.kive";
  repo.files["config/wallpaper.kive"] = "{\"module\":\"WallPaper\"}\n";
  wall["configSha256"] = Sha256(repo.files["config/wallpaper.kive"]);
  repo.manifest.append(wall);

  repo.manifest.append(element("4", "GameCenter", "1.0.2", "游戏中心", "精选小游戏",
                               product("GameCenter", {"GameCenter.exe"})));

  Json::Value rain = element("5", "Rainmeter", "4.5.0", "桌面皮肤", "桌面小部件皮肤",
                             product("Rainmeter", {"Rainmeter.exe"}));
  repo.files["resources/defaultskin.7z"] = SevenZip({{"Skins/Clock/clock.ini", "[clock]\n"}});
  rain["defaultPaperUrl"] = base + "resources/defaultskin.7z";
  rain["defaultPaperSha256"] = Sha256(repo.files["resources/defaultskin.7z"]);
  rain["defaultPaperUnzipSize"] = "9";
  repo.manifest.append(rain);

  // The Android simulator is a setup program: it installs itself into the /D= directory.
  // It is handed a Windows path; this sample maps drive C: into the prefix the way the
  // installer's machine does (it knows no other drive).
  std::string setup = Script(
      // As a Windows setup does, it reads its raw command line (the platform layer gives it
      // in KIVELO_COMMAND_LINE): /D= takes the rest of the line as it is, blanks included.
      "case \"$KIVELO_COMMAND_LINE\" in *' /D='*) ;; *) exit 2;; esac\n"
      "target=\"${KIVELO_COMMAND_LINE#* /D=}\"\n"
      "case \"$target\" in [Cc]:*) ;; *) exit 2;; esac\n"
      "prefix=\"${KIVELO_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/kivelo/prefix}\"\n"
      "dir=\"$prefix/drive_c$(printf '%s' \"${target#??}\" | tr '\\\\' /)\"\n"
      "mkdir -p \"$dir\" && echo installed > \"$dir/simulator.txt\"\n");
  // The exit keeps the shell from reading on into the padding. The default share adds 9 + 8192 + 1
  // = 8202 bytes.
  if (share) setup += "exit 0\n# " + std::string(share, 'x') + "\n";
  repo.files["packages/AndroidSimulator-5.0.setup"] = setup;
  // Filled by hand because element() would pack the program into a .7z; here the download is the
  // setup script itself.
  Json::Value android;
  android["id"] = "6";
  android["appPath"] = "AndroidSimulator";
  android["widgetver"] = "5.0";
  android["name"] = "安卓模拟器";
  android["desc"] = "在桌面运行安卓应用";
  android["downLoadUrl"] = base + "packages/AndroidSimulator-5.0.setup";
  android["md5"] = Md5(setup);
  android["sha256"] = Sha256(setup);
  android["unzipSize"] = 4096;
  android["smallEnableImgUrl"] = base + "icons/AndroidSimulator.png";
  repo.files["icons/AndroidSimulator.png"] = Icon("Android", 6);
  repo.manifest.append(android);

  Json::Value companion = element("7", "Companion", "1.1.0", "桌面伴侣", "带来桌面宠物",
                                  product("Companion", {"Companion.exe"}));
  // "8" is the id of the Dock entry below, which is marked isRelation in turn; the two have to be
  // changed together.
  companion["relationAssemblyId"] = "8";
  repo.manifest.append(companion);
  Json::Value dock =
      element("8", "Dock", "1.1.0", "停靠栏", "伴侣的停靠栏", product("Dock", {"dockbar.exe"}));
  dock["isRelation"] = "1";
  repo.manifest.append(dock);
  return repo;
}

bool WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

std::string ManifestText(const Json::Value& manifest) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  w["emitUTF8"] = true;
  return Json::writeString(w, manifest) + "\n";
}

// No value means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the manifest is signed: with the key at `key_path` (none: not signed), stating
// `signed_at` as its signing time.
struct Signing {
  std::string key_path;
  int64_t signed_at = 0;
};

// The signature file of `data`, named `name` in its trusted comment as minisign names it.
std::optional<std::string> Signature(const Signing& signing, const std::string& data,
                                     const std::string& name) {
  std::optional<std::string> text = ReadFile(signing.key_path);
  // Stands for a key file that could not be read; otherwise the parser gets this string for its
  // own reason, so one message serves both cases.
  std::string error = "cannot be read";
  std::optional<kivelo::MinisignSecretKey> key;
  if (text) key = kivelo::ParseMinisignSecretKey(*text, &error);
  if (!key) {
    std::fprintf(stderr, "kivelo-repo-builder: the signing key %s: %s\n", signing.key_path.c_str(),
                 error.c_str());
    return std::nullopt;
  }
  const std::string comment = kivelo::SigningComment(signing.signed_at, name);
  return kivelo::SignMinisign(*key, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                              comment);
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: kivelo-repo-builder --out DIR --base-url URL [--payload BYTES]\n"
      "       kivelo-repo-builder --embedded FILE [--payload BYTES]\n"
      "       kivelo-repo-builder --sign FILE\n"
      "  common: [--sign-key KEY] [--signed-at SECONDS] [--unsigned]\n"
      "The repository holds install/widgets_config.kive and the files it names; URL is\n"
      "where install/ is served. --payload spreads that many bytes of sample data over\n"
      "the packages (default 65536; benchmarks use more). --embedded writes one 7z "
      "archive holding the manifest\n"
      "and every file it names at its top level. The manifest is signed (its .sig beside\n"
      "it, minisign's format) with KEY, an unencrypted minisign secret key (minisign -G -W;\n"
      "default: the build's development key), stating SECONDS (default: now) as its\n"
      "signing time; --unsigned writes no signature. --sign signs FILE alone.\n");
  return 2;
}

}  // namespace

// Options are read left to right, so a later one overrides an earlier: --sign-key after --unsigned
// turns signing on again. Then one mode runs: --sign goes before --embedded, and that before
// --out.
int main(int argc, char** argv) {
  std::string out, base, embedded, sign_only;
  Signing signing{KIVELO_DEV_SECRET_KEY, int64_t(std::time(nullptr))};
  // Some sample data by default, so that even the smallest package is of a realistic size (an
  // embedded package below 10240 bytes would be taken for the placeholder).
  size_t payload = 64 * 1024;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it. With none left it gives
    // an empty string.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--out") {
      out = value();
    } else if (a == "--base-url") {
      base = value();
    } else if (a == "--embedded") {
      embedded = value();
    } else if (a == "--payload") {
      payload = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--sign") {
      sign_only = value();
    } else if (a == "--sign-key") {
      signing.key_path = value();
    } else if (a == "--signed-at") {
      signing.signed_at = std::strtoll(value().c_str(), nullptr, 10);
    } else if (a == "--unsigned") {
      signing.key_path.clear();
    } else if (a == "--7zip") {
      g_packed_by_7zip = true;
    } else {
      return Usage();
    }
  }
  // The manifest's signature, when it is signed; false when it cannot be made.
  auto sign = [&](const std::string& data, const std::string& name,
                  std::vector<File>* files) -> bool {
    // Unsigned counts as success with nothing appended, so callers that write whatever is in
    // `files` need no case for it.
    if (signing.key_path.empty()) return true;
    std::optional<std::string> signature = Signature(signing, data, name);
    if (!signature) return false;
    files->push_back({name + ".sig", *signature});
    return true;
  };
  if (!sign_only.empty()) {
    std::optional<std::string> data = ReadFile(sign_only);
    std::vector<File> sig;
    // Without a key sign() would succeed and leave `sig` empty, and sig[0] below would not exist.
    if (!data || signing.key_path.empty()) return Usage();
    if (!sign(*data, fs::path(sign_only).filename().string(), &sig)) return 1;
    return WriteFile(sign_only + ".sig", sig[0].data) ? 0 : 1;
  }
  if (!embedded.empty()) {
    // URLs become bare file names: the installer maps each to the unpack directory by the
    // text after its last "/".
    Repo repo = Build("", payload);
    std::vector<File> files = {{"widgets_config.kive", ManifestText(repo.manifest)}};
    // The first argument refers into the vector that sign() appends to. This works because the
    // signature is finished before push_back can move the elements.
    if (!sign(files[0].data, "widgets_config.kive", &files)) return 1;
    for (const auto& [name, data] : repo.files) {
      files.push_back({fs::path(name).filename().string(), data, false});
    }
    if (!WriteFile(embedded, SevenZip(files))) return 1;
    std::printf("%s\n", embedded.c_str());
    return 0;
  }
  if (out.empty() || base.empty()) return Usage();
  // Build joins `base` and "packages/" as they are, so a base ending in "install" would otherwise
  // give "installpackages/".
  if (!base.ends_with('/')) base += '/';
  Repo repo = Build(base, payload);
  fs::path root = fs::path(out) / "install";
  // The manifest is written last, after the files it names and its signature, so a run that fails
  // on the way does not leave a new manifest pointing to files not yet written.
  for (const auto& [name, data] : repo.files) {
    if (!WriteFile(root / name, data)) return 1;
  }
  const std::string manifest = ManifestText(repo.manifest);
  std::vector<File> signature;
  if (!sign(manifest, "widgets_config.kive", &signature)) return 1;
  for (const auto& f : signature) {
    if (!WriteFile(root / f.path, f.data)) return 1;
  }
  if (!WriteFile(root / "widgets_config.kive", manifest)) return 1;
  std::printf("%s\n", (root / "widgets_config.kive").c_str());
  return 0;
}
