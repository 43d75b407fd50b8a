#include "check_folder.h"

#include <windows.h>

#include <string>

#include "platform/wide_text_windows.h"
#include "platform/encoding.h"
#include "platform/page_place.h"

bool ForEachFolderEntry(const std::string& cp1251_folder, const std::function<void(const std::string&)>& visit) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(SystemFileName(WideFromCp1251(cp1251_folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  // The search handle is closed on every way out.
  struct Search {
    HANDLE handle;
    ~Search() { FindClose(handle); }
  } const owner{search};
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") visit(Cp1251FromWide(name));
  } while (FindNextFileW(search, &found));
  return true;
}

// tvshelf-add takes no lock on Windows: there is no run to tell from a dead one.
bool AddRunInProgress() { return false; }

std::string ReadOnlyFolderMessage() {
  if (FolderTakesNewFiles(".")) return {};
  const std::string where = UserPageFolderName();
  return "в папку каталога нельзя писать (только для чтения или нет прав): просмотрщик будет писать свои страницы "
         "(111.htm, Text.txt) в " +
         (where.empty() ? std::string("папку tvshelf во временной папке пользователя") : Cp1251ToUtf8(where));
}

std::string NotOwnPrivateFolder(const std::string&) { return {}; }
