/*
 * Walks the catalogue folder once and turns what stands there into findings, each a path, a kind
 * and a Russian message. An entry goes through the tests in a fixed order: staging folder, old
 * temporary file, any other folder, poster. The first three end the work on an entry they match,
 * so a later test sees only what the earlier ones let through. Two answers fixed before the walk,
 * the sorted list of known names and whether an add run holds its lock, steer the tests. The
 * findings are sorted at the end.
 */
#include "check_catalogue_folder.h"

#include <algorithm>

#include "catalogue/catalogue_names.h"
#include "catalogue/series.h"
#include "check_file_view.h"
#include "check_folder.h"
#include "check_kinds.h"
#include "platform/files.h"

using namespace check_detail;

namespace {

// The name comes in Windows-1251 and the message is UTF-8, so each catalogue string is converted
// before it is joined in.
std::string Unlisted(const std::string& name) {
  return "сериала " + Q(name) + " нет в списке сериалов (" + Cp1251ToUtf8(SeriesListFile) +
         "): программа его не покажет; добавьте в список строку «" + Cp1251ToUtf8(SeriesNameKey) + "N=" +
         Cp1251ToUtf8(name) + "» или удалите его файлы";
}

}  // namespace

std::vector<FolderFinding> FindInCatalogueFolder(std::vector<std::string> named, bool list_read) {
  // Asked once, before the walk, so that one answer holds for all entries.
  const bool add_running = AddRunInProgress();
  named.push_back(DefaultSeries);     // shown at start-up, listed or not
  named.push_back(OnlineSeriesName);  // looked up on the web, its files unused
  // binary_search in Named needs this order, so names must be added above this line. The match is
  // by exact bytes, letter case included.
  std::sort(named.begin(), named.end());
  auto Named = [&](const std::string& name) { return std::binary_search(named.begin(), named.end(), name); };

  std::vector<FolderFinding> found;
  const std::string& staging = StagingFolderPrefix;
  const std::string png = PosterFileName("");  // what a poster's name ends in
  ForEachFolderEntry(CatalogueFolder, [&](const std::string& name) {
    const std::string path = CatalogueEntryPath(name);
    // A listed series may itself bear the prefix; Named keeps its folder from being taken for
    // staging.
    if (name.starts_with(staging) && IsFolder(path) && !Named(name)) {
      // Not this user's private folder: tvshelf-add leaves it alone, whoever
      // made it and whatever it holds.
      if (const std::string why = NotOwnPrivateFolder(path); !why.empty()) {
        found.push_back({path, check_kind::AddLeftoverForeign,
                         "папка с именем временной папки tvshelf-add, но " + why +
                             ": tvshelf-add её не трогает и ничего по ней не возвращает; если вы её не создавали, "
                             "спросите о ней того, кто может писать в «film»"});
        return;
      }
      // A run in progress works in its folder: nothing there is left over.
      if (!add_running)
        found.push_back({path, check_kind::AddLeftover,
                         "остатки прерванного запуска tvshelf-add; запустите ту же команду tvshelf-add ещё раз — "
                         "прежде всего она вернёт каталог к прежнему виду и удалит их"});
      return;
    }
    if (const std::string kept = OldTemporaryOf(name); !kept.empty() && IsRegularFile(path)) {
      // The tenth character from the end tells a kept copy ('o') from a temporary file. The index
      // relies on OldTemporaryOf accepting no name shorter than ten characters, since size() - 10
      // would wrap round.
      const bool old = name[name.size() - 10] == 'o';
      found.push_back({path, check_kind::AddLeftoverOld,
                       old ? "прежняя копия файла " + Q(kept) +
                                 ", оставленная прерванным запуском прежней версии tvshelf-add; если этот файл "
                                 "на месте, копию можно удалить (следующий запуск tvshelf-add удалит её сам)"
                           : "временный файл прерванного запуска прежней версии tvshelf-add; программа его не "
                             "читает, его можно удалить (следующий запуск tvshelf-add удалит его сам)"});
      return;
    }
    if (IsFolder(path)) {
      // An earlier tvshelf-add staged a replacement inside the series' folder.
      ForEachFolderEntry(path, [&](const std::string& inner) {
        if (inner.starts_with(staging) && IsFolder(path + "/" + inner))
          found.push_back({path + "/" + inner, check_kind::AddLeftoverOld,
                           "незаконченная замена файлов сериала, оставленная прерванным запуском прежней версии "
                           "tvshelf-add; программа её не читает, папку можно удалить"});
      });
      // Without a list that was read, every series would look unlisted.
      if (list_read && !add_running && !Named(name) && IsRegularFile(SeriesFilePath(name)))
        found.push_back({SeriesFilePath(name), check_kind::SeriesUnlisted, Unlisted(name)});
      return;
    }
    // The strict comparison leaves out a file named by the ending alone, which would give an empty
    // series name.
    if (name.size() > png.size() && name.ends_with(png)) {
      const std::string series = name.substr(0, name.size() - png.size());
      // A series with its own file is reported by that file.
      if (list_read && !add_running && !Named(series) && !IsRegularFile(SeriesFilePath(series)))
        found.push_back({path, check_kind::SeriesUnlisted, Unlisted(series)});
    }
  });
  // The folder is walked in no set order; sorting makes the report repeatable.
  std::sort(found.begin(), found.end(),
            [](const FolderFinding& a, const FolderFinding& b) { return a.cp1251_path < b.cp1251_path; });
  return found;
}
