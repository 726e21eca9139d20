// The real registry. The installer ships as a 32-bit program, whose default view is the 32-bit
// one: every default-view access asks for that view explicitly, so that the 64-bit build (the
// one the tests run) reads and writes exactly where the shipped program does.
#include <vector>

#include "platform/registry.h"
#include "platform/registry_internal.h"
#include "platform/utf.h"
#include "platform/win/user_profile_win.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

HKEY RootKey(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegRoot::kCurrentUser:
      return win::CurrentUserRoot();  // the desktop user's hive, see user_profile.h
    case RegRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
  }
  return nullptr;
}

REGSAM ViewFlag(RegView view) { return view == RegView::k64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

RegStatus StatusOf(LSTATUS error) {
  switch (error) {
    case ERROR_SUCCESS:
      return RegStatus::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return RegStatus::kNotFound;
    default:
      return RegStatus::kIoError;
  }
}

// An open key, closed when it goes out of scope.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The path as the API takes it: checked as on every backend, but not redirected by hand (the
// view flag does that).
std::optional<std::wstring> ApiPath(RegRoot root, std::u16string_view path, bool allow_root) {
  if (!StoredPath(root, path, RegView::k64, allow_root)) return std::nullopt;
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return win::Wide(path);
}

LSTATUS Open(RegRoot root, const std::wstring& path, RegView view, REGSAM access, Key* key) {
  return RegOpenKeyExW(RootKey(root), path.c_str(), 0, access | ViewFlag(view), key->out());
}

LSTATUS Create(RegRoot root, const std::wstring& path, RegView view, REGSAM access, Key* key) {
  return RegCreateKeyExW(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         access | ViewFlag(view), nullptr, key->out(), nullptr);
}

LSTATUS Query(HKEY key, std::u16string_view name, RegValue* out) {
  std::wstring wname = win::Wide(name);
  // The size first, then the data; again when the value grew in between.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0, size = 0;
    LSTATUS error = RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS) return error;
    // Exactly the stored size: Wine appends a terminator to a string when there is room.
    std::vector<uint8_t> data(size);
    DWORD got = DWORD(data.size());
    error = RegQueryValueExW(key, wname.c_str(), nullptr, &type, data.data(), &got);
    if (error == ERROR_MORE_DATA) continue;
    if (error != ERROR_SUCCESS) return error;
    data.resize(got);
    if (out) *out = RegValue{type, std::move(data)};
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

}  // namespace

// No hive file on Windows: the system keeps the registry.
std::string RegHiveFile(RegRoot) { return {}; }

bool RegKeyExists(RegRoot root, std::u16string_view path, RegView view) {
  auto api = ApiPath(root, path, true);
  if (!api) return false;
  Key key;
  return Open(root, *api, view, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
}

RegStatus RegCreateKey(RegRoot root, std::u16string_view path, RegView view) {
  auto api = ApiPath(root, path, false);
  if (!api) return RegStatus::kInvalid;
  Key key;
  return StatusOf(Create(root, *api, view, KEY_QUERY_VALUE, &key));
}

RegStatus RegGetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      RegValue* out, RegView view) {
  auto api = ApiPath(root, path, false);
  if (!api) return RegStatus::kInvalid;
  Key key;
  if (LSTATUS e = Open(root, *api, view, KEY_QUERY_VALUE, &key)) return StatusOf(e);
  return StatusOf(Query(key.get(), name, out));
}

RegStatus SetRegValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      const RegValue& value, RegView view, bool replace) {
  auto api = ApiPath(root, path, false);
  if (!api) return RegStatus::kInvalid;
  Key key;
  if (LSTATUS e = Create(root, *api, view, KEY_SET_VALUE | KEY_QUERY_VALUE, &key))
    return StatusOf(e);
  if (!replace && Query(key.get(), name, nullptr) == ERROR_SUCCESS) return RegStatus::kOk;
  // The system counts a null character that follows a string's data as its terminator and
  // stores it too (Windows and Wine alike): a non-zero guard after the data keeps the stored
  // bytes exactly those given.
  std::vector<uint8_t> guarded = value.data;
  guarded.insert(guarded.end(), {0xff, 0xff});
  return StatusOf(RegSetValueExW(key.get(), win::Wide(name).c_str(), 0, value.type, guarded.data(),
                                 DWORD(value.data.size())));
}

RegStatus RegDeleteValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                         RegView view) {
  auto api = ApiPath(root, path, false);
  if (!api) return RegStatus::kInvalid;
  Key key;
  if (LSTATUS e = Open(root, *api, view, KEY_SET_VALUE, &key)) return StatusOf(e);
  return StatusOf(RegDeleteValueW(key.get(), win::Wide(name).c_str()));
}

RegStatus RegDeleteTree(RegRoot root, std::u16string_view path, RegView view) {
  auto api = ApiPath(root, path, false);
  if (!api) return RegStatus::kInvalid;
  size_t cut = api->rfind(L'\\');
  std::wstring parent_path = cut == std::wstring::npos ? L"" : api->substr(0, cut);
  std::wstring name = cut == std::wstring::npos ? *api : api->substr(cut + 1);
  Key parent;
  LSTATUS e = Open(root, parent_path, view,
                   DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, &parent);
  if (e != ERROR_SUCCESS) return StatusOf(e);
  {
    Key probe;
    if (LSTATUS missing = RegOpenKeyExW(parent.get(), name.c_str(), 0,
                                        KEY_QUERY_VALUE | ViewFlag(view), probe.out()))
      return StatusOf(missing);
  }
  // Everything below first (RegDeleteTree keeps the view of the key it is given), then the key
  // itself in the same view.
  Key key;
  e = RegOpenKeyExW(
      parent.get(), name.c_str(), 0,
      DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | ViewFlag(view),
      key.out());
  if (e == ERROR_SUCCESS) e = RegDeleteTreeW(key.get(), nullptr);
  if (e == ERROR_SUCCESS) e = RegDeleteKeyExW(parent.get(), name.c_str(), ViewFlag(view), 0);
  return StatusOf(e);
}

RegStatus RegEnumKey(RegRoot root, std::u16string_view path, std::vector<std::u16string>* subkeys,
                     std::vector<RegNamedValue>* values, RegView view) {
  auto api = ApiPath(root, path, true);
  if (!api) return RegStatus::kInvalid;
  Key key;
  if (LSTATUS e = Open(root, *api, view, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key))
    return StatusOf(e);
  if (subkeys) {
    subkeys->clear();
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      LSTATUS e = RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (e == ERROR_NO_MORE_ITEMS) break;
      if (e != ERROR_SUCCESS) return StatusOf(e);
      subkeys->push_back(win::FromWide(std::wstring_view(name, length)));
    }
  }
  if (values) {
    values->clear();
    std::vector<wchar_t> name(16384);
    for (DWORD i = 0;; ++i) {
      DWORD length = DWORD(name.size());
      LSTATUS e =
          RegEnumValueW(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
      if (e == ERROR_NO_MORE_ITEMS) break;
      if (e != ERROR_SUCCESS) return StatusOf(e);
      RegNamedValue named{win::FromWide(std::wstring_view(name.data(), length)), {}};
      if (LSTATUS q = Query(key.get(), named.name, &named.value)) return StatusOf(q);
      values->push_back(std::move(named));
    }
  }
  return RegStatus::kOk;
}

}  // namespace kivelo::platform
