#include "add.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "check.h"
#include "check_kinds.h"
#include "images.h"
#include "frame_pool.h"
#include "media.h"
#include "addresses.h"
#include "catalogue_files.h"
#include "episode_names.h"
#include "sidecars.h"
#include "catalogue/catalogue_names.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "catalogue/preference_file.h"
#include "catalogue/series.h"
#include "artwork.h"
#include "run_common.h"
#include "leftovers.h"
#include "player_page.h"
#include "sources.h"
#include "staging.h"
#include "subtitles.h"
#include "text_fit.h"
#include "update.h"

namespace fs = std::filesystem;

namespace {

using namespace add;


// Eight hex digits that tell paths apart (FNV-1a), the same on every run.
std::string PathTag(const std::string& path) {
  std::uint32_t hash = 2166136261u;
  for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", unsigned(hash));
  return tag;
}

// The video's name as the start of its page's name: whole, or its first
// 200 bytes cut where a UTF-8 character begins, so that the page's name
// stays within the 255 bytes a file name may have.
std::string PageStem(const std::string& video_name) {
  std::size_t end = std::min<std::size_t>(video_name.size(), 200);
  while (end < video_name.size() && end > 0 && (static_cast<unsigned char>(video_name[end]) & 0xC0) == 0x80) --end;
  return video_name.substr(0, end);
}

// Subtitle files larger than this are skipped: a real one holds some
// hundred kilobytes of text, an ASS file with its fonts attached tens of
// megabytes; the converter's work and memory grow in step with the size.
constexpr std::size_t kMaxSubtitleBytes = std::size_t(64) << 20;

class Run {
 public:
  Run(const AddOptions& o, std::ostream& out, std::ostream& err, const AddHooks& hooks)
      : o_(o), out_(out), err_(err), hooks_(hooks) {}

  int Go() {
    Prepare();
    if (o_.update && episodes_.empty() && descriptions_added_ == 0 && refreshed_.empty()) {
      out_ << "Новых серий нет: сериал " << Quoted(name_) << " не изменён\n";
      return kAddClean;
    }
    if (o_.dry_run) {
      PrintPlan();
      return kAddClean;
    }
    Write();
    return Check();
  }

 private:
  bool Stopped() const { return o_.stop && *o_.stop; }
  void StopIfAsked() const {
    if (Stopped()) throw Failure{"прервано: каталог не изменён"};
  }

  void Prepare() {
    // Sources are resolved against the directory the command was given in.
    const SortedFiles sorted = SortOutFiles(CollectSources(o_.sources, out_));

    if (o_.name.empty())
      if (const std::string seasons = SeveralSeasons(o_.sources); !seasons.empty()) throw Failure{seasons};
    name_ = CollapseBlanks(o_.name.empty() ? ShowName(sorted) : o_.name);
    const std::string outside = FirstCharacterOutsideCp1251(name_);
    if (!outside.empty())
      throw Failure{"в названии сериала " + Quoted(name_) + " есть символ " + outside +
                    ", которого нет в кодировке Windows-1251, а программа читает каталог только в ней; "
                    "задайте название сами: --name НАЗВАНИЕ"};
    name_cp_ = Utf8ToCp1251(name_);
    if (const std::string problem = WhyNewSeriesNameIsRefused(name_cp_); !problem.empty())
      throw Failure{"название " + Quoted(name_) + " не годится: " + problem + "; задайте другое: --name НАЗВАНИЕ"};

    if (!o_.poster.empty())
      poster_bytes_ = PosterFrom(fs::absolute(o_.poster).string(), o_.poster, true);
    else if (!sorted.poster.empty())
      poster_bytes_ = PosterFrom(sorted.poster, sorted.poster, false);

    // The catalogue: from here on every path is relative to it.
    catalogue_ = fs::absolute(o_.catalogue).lexically_normal().string();
    while (catalogue_.size() > 1 && catalogue_.back() == '/') catalogue_.pop_back();
    if (!IsFolderNamed(catalogue_)) throw Failure{"нет папки каталога " + Quoted(o_.catalogue)};
    char* real = ::realpath(catalogue_.c_str(), nullptr);
    real_catalogue_ = real ? real : catalogue_;
    std::free(real);
    if (::chdir(catalogue_.c_str()) != 0) throw Failure{"не удаётся войти в папку " + Quoted(o_.catalogue) + ": " + Errno()};
    if (EntryExists(CatalogueFolder) && !IsFolderNamed(CatalogueFolder)) throw Failure{"в каталоге «film» — не папка"};

    LookAtCatalogue();
    FindEpisodes(sorted);
    CheckExisting();
  }

  // The series' name when none is given: the title of a tvshow.nfo, else
  // the folder's name.
  std::string ShowName(const SortedFiles& sorted) {
    if (!sorted.show_nfo.empty()) {
      std::string bytes;
      if (ReadWholeArgumentFile(sorted.show_nfo, kMaxSidecarBytes, &bytes) == WholeRead::Read)
        if (std::string title = ParseNfo(bytes).title; !title.empty()) return title;
    }
    return DefaultName(o_.sources);
  }

  // A poster from a picture file: `given` with --poster, whose faults end
  // the run; else one found beside the episodes, skipped with a note.
  std::string PosterFrom(const std::string& path, const std::string& shown, bool given) {
    std::string bytes;
    const WholeRead read = ReadWholeArgumentFile(path, kMaxPosterBytes, &bytes);
    std::string problem;
    if (read == WholeRead::TooLarge)
      problem = "постер " + Quoted(shown) + " больше " + Mebibytes(kMaxPosterBytes) + ": таких картинок программа не читает";
    else if (read == WholeRead::Failed)
      problem = "не удаётся прочесть постер " + Quoted(shown) + ": " + Errno();
    const auto picture = problem.empty() ? DecodePictureBytes(bytes) : std::nullopt;
    if (problem.empty() && !picture)
      problem = "постер " + Quoted(shown) + " — не картинка, которую читает программа (" + PictureFormatNames() + ")";
    if (picture) return PosterFromPicture(*picture);
    if (given) throw Failure{problem};
    out_ << "пропущен " << problem << "; постер будет из кадра первой серии\n";
    return {};
  }

  // The episodes: the videos among the candidates with the files beside
  // them, cut to --episodes, at most 20, each with its title and text.
  void FindEpisodes(const SortedFiles& sorted) {
    DiscoverEpisodes(sorted);
    if (episodes_.empty()) throw Failure{"среди указанных файлов нет ни одного видео" + SeasonAdvice(o_.sources)};
    KeepChosenEpisodes();
    RefuseTooManyEpisodes();
    for (std::size_t k = 0; k < episodes_.size(); ++k) MakeText(episodes_[k], int(k) + 1);
  }

  // Each candidate that is a video becomes an episode, with its .nfo, thumb
  // and sidecar text; the others are skipped with a note.
  void DiscoverEpisodes(const SortedFiles& sorted) {
    for (const SourceFile& f : sorted.lone_subtitles)
      out_ << "пропущены субтитры " << Quoted(f.name) << ": рядом нет видео с тем же началом имени\n";
    for (const SourceFile& f : sorted.picture_subtitles)
      out_ << "пропущены субтитры " << Quoted(f.name)
           << ": субтитры-картинки (PGS, VobSub) и MicroDVD программа не показывает, только SRT, ASS, SSA и WebVTT\n";
    std::vector<std::string> paths;
    for (const SourceFile& f : sorted.candidates) paths.push_back(f.path);
    const std::vector<VideoInfo> infos = frames_.Discover(paths);
    StopIfAsked();
    for (std::size_t k = 0; k < sorted.candidates.size(); ++k) {
      const SourceFile& f = sorted.candidates[k];
      const VideoInfo& info = infos[k];
      if (!info.is_video) {
        out_ << "пропущен " << Quoted(f.name) << ": " << info.why_not << "\n";
        continue;
      }
      Episode e;
      e.file = f;
      e.info = info;
      if (const auto it = sorted.nfo_of.find(f.path); it != sorted.nfo_of.end()) e.nfo = it->second;
      if (const auto it = sorted.thumb_of.find(f.path); it != sorted.thumb_of.end()) e.thumb = it->second;
      e.sidecar = SidecarOf(sorted, f);
      if (const auto it = sorted.subtitles_of.find(f.path); it != sorted.subtitles_of.end())
        e.subtitles = it->second;
      else if (f.named)
        e.subtitles = SubtitlesBeside(f);
      episodes_.push_back(std::move(e));
    }
  }

  // The subtitle files beside a video named on its own: those whose name
  // starts with the video's name, with or without its extension, and a dot;
  // in name order.
  static std::vector<std::string> SubtitlesBeside(const SourceFile& f) {
    std::vector<std::string> found;
    std::error_code error;
    const std::string stem = Stem(f.name) + ".", whole = f.name + ".";
    for (const auto& entry : fs::directory_iterator(fs::path(f.path).parent_path(), error)) {
      const std::string name = entry.path().filename().string();
      if ((name.starts_with(stem) || name.starts_with(whole)) && SubtitleFormatOfName(name) &&
          entry.is_regular_file(error))
        found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The text file of a video: the one sorted out for it, else, for a file
  // named on its own, the .txt of its name beside it; empty when none.
  static std::string SidecarOf(const SortedFiles& sorted, const SourceFile& f) {
    if (const auto it = sorted.sidecar_of.find(f.path); it != sorted.sidecar_of.end()) return it->second;
    const std::string beside = (fs::path(f.path).parent_path() / (Stem(f.name) + ".txt")).string();
    struct stat st {};
    if (!IsTextName(f.name) && ::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return beside;
    return {};
  }

  // Keeps only the episodes --episodes FIRST-LAST names; a range past the
  // last episode ends the run.
  void KeepChosenEpisodes() {
    const int total = int(episodes_.size());
    if (o_.first <= 0 && o_.last <= 0) return;
    const int first = std::max(o_.first, 1), last = o_.last > 0 ? std::min(o_.last, total) : total;
    if (first > last)
      throw Failure{"серий " + std::to_string(total) + ", в них нет номеров " + std::to_string(o_.first) + "–" +
                    std::to_string(o_.last)};
    episodes_ = std::vector<Episode>(episodes_.begin() + (first - 1), episodes_.begin() + last);
  }

  // A series shows at most 20 episodes: more end the run, with the commands
  // that add them as parts of 20.
  void RefuseTooManyEpisodes() const {
    if (episodes_.size() <= 20) return;
    std::string advice;
    for (int from = 1, part = 1; from <= int(episodes_.size()); from += 20, ++part) {
      const int to = std::min(from + 19, int(episodes_.size()));
      const int shift = o_.first > 0 ? o_.first - 1 : 0;
      advice += "  tvshelf-add --name \"" + name_ + " " + std::to_string(part) + "\" --episodes " +
                std::to_string(from + shift) + "-" + std::to_string(to + shift) + SourcesQuoted() + "\n";
    }
    throw Failure{"видео " + std::to_string(episodes_.size()) +
                  ", а программа показывает у сериала не больше 20 серий. Разделите его на части, "
                  "например так (каждая часть — отдельный сериал, серии в ней нумеруются с 1):\n" +
                  advice};
  }

  // The sources as a shell takes them, each after a blank.
  std::string SourcesQuoted() const {
    std::string line;
    for (const std::string& source : o_.sources) line += " " + ShellQuoted(source);
    return line;
  }

  // An episode's title and description: from its .nfo first, then from its
  // sidecar, the title last from its file name; "Серия N" when none gives
  // one.
  void MakeText(Episode& e, int k) {
    Sidecar side = ReadSidecar(e);
    NfoText nfo;
    std::string bytes;
    if (!e.nfo.empty() && ReadWholeArgumentFile(e.nfo, kMaxSidecarBytes, &bytes) == WholeRead::Read)
      nfo = ParseNfo(bytes);
    std::string title = !nfo.title.empty() ? nfo.title : !side.title.empty() ? side.title : TitleFromFileName(e.file.name);
    if (title.empty() || Folded(title) == Folded(name_)) title = NumberTitle(e.file.name, k);
    const std::string from_title = !nfo.title.empty() ? e.nfo : !side.title.empty() ? e.sidecar : e.file.path;
    e.text.title = Fitted(title, from_title, "в названии серии");
    e.text.description = !nfo.plot.empty() ? Fitted(nfo.plot, e.nfo, "в описании")
                                           : Fitted(side.description, e.sidecar, "в описании");
    e.video = Address(e.file.path);
    e.text.address = e.video;
    ReadSubtitles(e);
    // Subtitles are shown only by a <track> of a page, never on the video's
    // own page.
    if (!ShownAsOwnPage(e.file.name, e.info.container) || !e.tracks.empty()) {
      // The page is named by the video's name and path, so that --update
      // finds the episode listed by its page's address, and two videos of
      // one name in different folders get pages of their own.
      e.page = PageStem(e.file.name) + "." + PathTag(e.file.path) + ".html";
      e.text.address = EpisodeAddress(catalogue_ + "/" + stills_dir_ + "/" + e.page, catalogue_);
    }
    // The description's place in the window is 550 x 80 pixels: about six
    // lines of some 80 characters. The rest is written but not seen.
    constexpr long kShownCharacters = 480;
    const long length = long(std::count_if(e.text.description.begin(), e.text.description.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (length > kShownCharacters)
      out_ << "описание серии " << k << " " << Quoted(e.file.name) << " длиной " << length
           << " знаков, а в окне видно около " << kShownCharacters << ": остальное не поместится\n";
  }

  // The episode's subtitle files converted to WebVTT, each named after the
  // episode's page with its number and language; the Russian one (else the
  // only one) shown from the start. Files that cannot be read, hold no cue
  // or no text are skipped with a note; dropped markup and cues are noted.
  void ReadSubtitles(Episode& e) {
    const std::string video_stem = Stem(e.file.name);
    for (const std::string& path : e.subtitles) {
      const std::string name = fs::path(path).filename().string();
      std::string bytes;
      const WholeRead read = ReadWholeArgumentFile(path, kMaxSubtitleBytes, &bytes);
      if (read != WholeRead::Read) {
        out_ << "пропущены субтитры " << Quoted(name) << ": "
             << (read == WholeRead::TooLarge ? "больше " + Mebibytes(kMaxSubtitleBytes) : "не читаются: " + Errno())
             << "\n";
        continue;
      }
      // "Серия.ru.forced.srt" after "Серия.mkv": the words ".ru.forced".
      const std::string sub_stem = Stem(name);
      const std::string words = sub_stem.starts_with(e.file.name) ? sub_stem.substr(e.file.name.size())
                                : sub_stem.starts_with(video_stem) ? sub_stem.substr(video_stem.size())
                                                                   : std::string();
      AddTrack(e, name, bytes, *SubtitleFormatOfName(name), words);
    }
    // Subtitle streams inside the video: text ones read out, picture ones named.
    int number = 0;
    bool any_text = false;
    for (const StreamSubtitle& sub : e.info.subtitles) {
      ++number;
      any_text = any_text || sub.text;
      if (!sub.text)
        out_ << "в видео " << Quoted(e.file.name) << " субтитры дорожки " << number
             << (sub.language.empty() ? "" : " (" + sub.language + ")") << " — картинки ("
             << (sub.caps.empty() ? "формат не известен" : sub.caps)
             << "): программа показывает только текстовые субтитры\n";
    }
    if (any_text) {
      std::string why;
      const std::vector<StreamSubtitleText> texts = media_.ReadTextSubtitles(e.file.path, why, o_.stop);
      StopIfAsked();
      if (!why.empty()) out_ << "субтитры из видео " << Quoted(e.file.name) << ": " << why << "\n";
      int k = 0;
      for (const StreamSubtitleText& t : texts)
        AddTrack(e, e.file.name + ", дорожка субтитров " + std::to_string(++k), t.document,
                 t.ass ? SubtitleFormat::Ass : SubtitleFormat::Srt, t.language.empty() ? "" : "." + t.language, true);
    }
    if (e.tracks.empty()) return;
    const auto russian = std::find_if(e.tracks.begin(), e.tracks.end(),
                                      [](const SubtitleCopy& c) { return c.track.srclang == "ru"; });
    if (russian != e.tracks.end()) russian->track.on = true;
    else if (e.tracks.size() == 1) e.tracks.front().track.on = true;
    for (std::size_t k = 0; k < e.tracks.size(); ++k)
      out_ << "субтитры " << Quoted(e.tracks[k].source)
           << " (" << Cp1251ToUtf8(e.tracks[k].track.label) << (e.tracks[k].track.on ? ", включены сразу" : "")
           << ") будут на странице проигрывателя серии " << Quoted(e.file.name) << "\n";
  }

  // One subtitle text of the episode (`source` names it in notes) converted
  // and kept as its next track, with the language `words` give (a stream's
  // tag when `from_stream`); skipped
  // with a note when it holds no cue or is no text.
  void AddTrack(Episode& e, const std::string& source, std::string_view bytes, SubtitleFormat format,
                const std::string& words, bool from_stream = false) {
    WebVttText vtt = ConvertToWebVtt(bytes, format);
    if (vtt.not_text || vtt.cues == 0) {
      out_ << "пропущены субтитры " << Quoted(source) << ": "
           << (vtt.not_text ? "это не текст в UTF-8, UTF-16 с меткой порядка байтов или Windows-1251"
                            : "в них нет ни одной реплики")
           << "\n";
      return;
    }
    if (vtt.broken > 0)
      out_ << "в субтитрах " << Quoted(source) << " пропущено реплик с нечитаемым временем: " << vtt.broken << "\n";
    if (vtt.markup_dropped)
      out_ << "в субтитрах " << Quoted(source)
           << " убрано оформление, которого нет в WebVTT (положение, цвета, шрифты, эффекты); курсив, жирный "
              "шрифт и переносы строк сохранены\n";
    // Matroska takes a track without a language for English: Cyrillic text
    // so marked is Russian.
    const bool untagged = from_stream && vtt.cyrillic && (words == ".en" || words == ".eng");
    const SubtitleLanguage language = LanguageOfSubtitle(untagged ? "" : words, vtt.cyrillic);
    SubtitleCopy copy;
    copy.source = source;
    copy.file = PageStem(e.file.name) + "." + PathTag(e.file.path) + "." + std::to_string(e.tracks.size() + 1) +
                (language.code.empty() ? "" : "." + language.code) + ".vtt";
    copy.vtt = std::move(vtt.text);
    copy.track.src = EpisodeAddress("/" + copy.file, "/");
    copy.track.srclang = language.code;
    copy.track.label = Utf8ToCp1251(language.label);
    e.tracks.push_back(std::move(copy));
  }

  // The episode's sidecar text, if it has one that is not too large.
  Sidecar ReadSidecar(Episode& e) {
    if (e.sidecar.empty()) return {};
    std::string bytes;
    const WholeRead read = ReadWholeArgumentFile(e.sidecar, kMaxSidecarBytes, &bytes);
    if (read == WholeRead::Failed) throw Failure{"не удаётся прочесть " + Quoted(e.sidecar) + ": " + Errno()};
    if (read == WholeRead::TooLarge) {
      // A description is one paragraph: a file this large is something else.
      out_ << "пропущен " << Quoted(e.sidecar) << ": больше " << Mebibytes(kMaxSidecarBytes)
           << ", это не описание серии\n";
      e.sidecar.clear();
      return {};
    }
    return ParseSidecar(bytes);
  }

  // The text made to fit Windows-1251, with a note on `out` for each
  // character replaced in it (`what` from `file`).
  std::string Fitted(const std::string& text, const std::string& file, const char* what) {
    const FittedText fitted = FitToCp1251(text);
    for (const std::string& note : ReplacementNotes(fitted))
      out_ << what << " из " << Quoted(file) << " символ " << note << ": в кодировке Windows-1251 его нет\n";
    return fitted.text;
  }

  // Relative to the catalogue when the file lies under it (as named, or
  // once links are resolved), else an absolute file address.
  std::string Address(const std::string& path) const {
    const std::string dir = catalogue_ == "/" ? "/" : catalogue_ + "/";
    if (path.starts_with(dir)) return EpisodeAddress(path, catalogue_);
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    std::free(real);
    if (resolved.starts_with(real_catalogue_ == "/" ? "/" : real_catalogue_ + "/"))
      return EpisodeAddress(resolved, real_catalogue_);
    return EpisodeAddress(path, "");
  }

  // What the catalogue holds of the series, before any file is scanned, so
  // that a refusal comes at once: film/ locked and cleaned up after killed
  // runs, the list read, and an existing series refused unless --update or
  // --replace.
  void LookAtCatalogue() {
    // The catalogue's paths in the file system's encoding: the name's own.
    series_dir_ = SeriesFolderPath(name_);
    stills_dir_ = StillsFolderPath(name_);
    poster_path_ = PosterPath(name_);
    if (!o_.dry_run && IsFolderNamed(CatalogueFolder)) {
      guard_.Lock();
      half_added_ = guard_.CleanUp(name_);
    } else if (o_.dry_run && IsFolderNamed(CatalogueFolder)) {
      for (const auto& e : fs::directory_iterator(CatalogueFolder, fs::directory_options::skip_permission_denied))
        if (IsStagingName(e.path().filename().string()))
          out_ << "в «film» остался след прерванного запуска " << Quoted(e.path().string())
               << ": его уберёт следующий запуск без --dry-run\n";
    }
    list_existed_ = EntryExists(kListFile);
    if (list_existed_) {
      const WholeRead read = ReadWholeArgumentFile(kListFile, kMaxSettingsFileBytes, &list_bytes_);
      if (read == WholeRead::TooLarge)
        throw Failure{Quoted(kListFile) + " больше " + Mebibytes(kMaxSettingsFileBytes) +
                      ": это не список сериалов, программа такой файл не читает"};
      if (read == WholeRead::Failed) throw Failure{"не удаётся прочесть " + Quoted(kListFile) + ": " + Errno()};
    }
    const std::vector<std::string> listed = ListedSeries(list_bytes_);
    listed_ = std::find(listed.begin(), listed.end(), name_cp_) != listed.end();
    present_ = listed_ || EntryExists(series_dir_) || EntryExists(poster_path_);
    if (present_ && !o_.replace && !o_.update && !(half_added_ && !listed_))
      throw Failure{"сериал " + Quoted(name_) + " уже есть в каталоге; чтобы добавить в него новые серии, добавьте "
                    "--update, чтобы заменить его — --replace, или задайте другое название: --name НАЗВАНИЕ"};
    if (EntryExists(series_dir_) && !IsFolderNamed(series_dir_))
      throw Failure{Quoted(series_dir_) + " — не папка, заменить её нельзя"};
    // Every path through a link leads into the folder it names: replacing
    // would write the new file and stills there and delete the old stills
    // there, outside the catalogue.
    if (IsLink(series_dir_))
      throw Failure{Quoted(series_dir_) + " — ссылка на папку в другом месте; tvshelf-add не пишет через ссылки, "
                    "заменить такой сериал нельзя: поставьте на место ссылки саму папку или уберите ссылку"};
  }

  // The episodes found against the series: --update keeps its own, no
  // episode may lie in the stills folder a replacement removes, and the
  // list's new line must fit.
  void CheckExisting() {
    if (present_ && o_.update) KeepExisting();
    if (present_) {
      // Episodes kept in the series' own folder must survive the replacement.
      char* real = ::realpath(stills_dir_.c_str(), nullptr);
      const std::string stills = real ? std::string(real) + "/" : std::string();
      std::free(real);
      for (const Episode& e : episodes_)
        if (!stills.empty() && e.file.path.starts_with(stills))
          throw Failure{"видео " + Quoted(e.file.path) + " лежит в папке кадров сериала, которую замена сотрёт; "
                        "перенесите его"};
    }
    if (!listed_) {
      insertion_ = InsertIntoList(list_bytes_, name_cp_);
      if (!insertion_.problem.empty()) throw Failure{insertion_.problem};
      if (insertion_.bytes.size() > kMaxSettingsFileBytes)
        throw Failure{"с новой строкой " + Quoted(kListFile) + " стал бы больше " + Mebibytes(kMaxSettingsFileBytes) +
                      ", и программа перестала бы его читать"};
    }
  }

  // --update: the series' episodes stay as they are (but for a description
  // now beside an episode that had none), and only files whose address it
  // does not list yet are added after them.
  void KeepExisting() {
    existing_ = ExistingEpisodes(ReadSeries(name_cp_).value_or(SeriesContent{}));
    std::vector<Episode> added;
    for (Episode& e : episodes_) {
      // Listed by its page's address, or by the video's own before it had
      // subtitles.
      const auto old = std::find_if(existing_.begin(), existing_.end(), [&](const EpisodeText& t) {
        return t.address == e.text.address || t.address == e.video;
      });
      if (old == existing_.end()) {
        added.push_back(std::move(e));
        continue;
      }
      if (old->description.empty() && !e.text.description.empty()) {
        // A description written since.
        old->description = e.text.description;
        ++descriptions_added_;
      }
      // Subtitles put beside it since: its page is written (again), and the
      // series file names the page.
      if (!e.tracks.empty() && PageOutOfDate(e)) {
        old->address = e.text.address;
        refreshed_.push_back(std::move(e));
      }
    }
    episodes_ = std::move(added);
    if (existing_.size() + episodes_.size() > 20)
      throw Failure{"в сериале " + Quoted(name_) + " серий " + std::to_string(existing_.size()) + ", новых " +
                    std::to_string(episodes_.size()) + ", а программа показывает не больше 20; "
                    "сделайте из новых отдельный сериал: --name НАЗВАНИЕ"};
    keep_poster_ = EntryExists(poster_path_) && poster_bytes_.empty();
  }

  // Whether the series' stills folder lacks the episode's page or one of its
  // subtitle files as this run would write them.
  bool PageOutOfDate(const Episode& e) const {
    const std::string folder = stills_dir_ + "/";
    std::string bytes;
    if (ReadWholeArgumentFile(folder + e.page, kMaxPlanBytes, &bytes) != WholeRead::Read || bytes != PageBytes(e))
      return true;
    for (const SubtitleCopy& t : e.tracks)
      if (ReadWholeArgumentFile(folder + t.file, kMaxSubtitleBytes * 4, &bytes) != WholeRead::Read || bytes != t.vtt)
        return true;
    return false;
  }

  // The bytes of an episode's player page.
  static std::string PageBytes(const Episode& e) {
    PlayerPage page;
    page.video = e.video.starts_with("file://") ? e.video : "../../../" + e.video;
    for (const SubtitleCopy& t : e.tracks) page.tracks.push_back(t.track);
    return PlayerPageHtml(page);
  }

  // Links the series' stills, player pages and subtitles into the staging
  // folder, so that they stay; but for the pages and subtitles this run
  // writes anew.
  void LinkExistingStills(const std::string& stills) {
    const std::string& folder = stills_dir_;
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= existing_.size(); ++k) names.push_back(StillName(int(k)));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if ((name.ends_with(".html") || name.ends_with(".vtt")) &&
          entry.symlink_status(error).type() == fs::file_type::regular && !Rewritten(name))
        names.push_back(name);
    }
    for (const std::string& name : names) {
      const std::string old = folder + "/" + name;
      const std::string here = stills + "/" + name;
      if (!IsLink(old) && EntryExists(old) && ::link(old.c_str(), here.c_str()) != 0)
        throw Failure{"не удаётся сохранить " + Quoted(old) + ": " + Errno()};
    }
  }

  // Whether a file of the stills folder is one this run writes anew.
  bool Rewritten(const std::string& name) const {
    for (const Episode& e : refreshed_) {
      if (e.page == name) return true;
      for (const SubtitleCopy& t : e.tracks)
        if (t.file == name) return true;
    }
    return false;
  }

  // A player page for each new episode that needs one and for each one
  // given subtitles since, in `stills`, with its subtitle files beside it;
  // the video's address is taken from there.
  void WritePlayerPages(const std::string& stills, const Staging& staging) {
    for (const std::vector<Episode>* list : {&episodes_, &refreshed_})
      for (const Episode& e : *list) {
        if (e.page.empty()) continue;
        for (const SubtitleCopy& t : e.tracks) WriteNewFile(stills + "/" + t.file, t.vtt);
        WriteNewFile(stills + "/" + e.page, PageBytes(e));
        staging.Step("player page written");
        if (!ShownAsOwnPage(e.file.name, e.info.container))
          out_ << "видео " << Quoted(e.file.name) << " веб-вид не показывает отдельной страницей: оно будет играть "
               << "на странице проигрывателя " << stills_dir_ << "/" << e.page << "\n";
      }
  }

  void PrintPlan() {
    out_ << "Сериал " << Quoted(name_) << ", серий: " << episodes_.size() << " (ничего не записано: --dry-run)\n";
    for (std::size_t k = 0; k < episodes_.size(); ++k) {
      const Episode& e = episodes_[k];
      out_ << "  " << NumberedTitle(int(existing_.size() + k) + 1, e.text.title) << "  ←  " << e.file.name << "\n"
           << "      адрес: " << Cp1251ToUtf8(e.text.address) << "\n";
      if (!e.page.empty() && !ShownAsOwnPage(e.file.name, e.info.container))
        out_ << "      (страница проигрывателя: веб-вид не показывает это видео отдельной страницей)\n";
      for (const SubtitleCopy& t : e.tracks)
        out_ << "      субтитры: " << t.source << " (" << Cp1251ToUtf8(t.track.label) << ")\n";
      if (!e.text.description.empty()) out_ << "      описание: " << e.text.description << "\n";
    }
    out_ << "Будут записаны:\n"
         << "  " << SeriesFilePath(name_) << "\n"
         << "  " << StillPath(name_, 1) << " … " << StillName(int(episodes_.size())) << " (кадры "
         << kStillBox.width << "×" << kStillBox.height << " или меньше)\n"
         << "  " << poster_path_ << (o_.poster.empty() ? " (кадр первой серии с названием)" : " (из " + o_.poster + ")")
         << "\n";
    if (!listed_)
      out_ << "  " << kListFile << ": строка «" << Cp1251ToUtf8(SeriesNameKey) << insertion_.index << "=" << name_ << "»\n";
  }

  void Write() {
    if (!EntryExists(CatalogueFolder) && ::mkdir(CatalogueFolder.c_str(), 0777) != 0)
      throw Failure{"не удаётся создать папку «film»: " + Errno()};
    if (!guard_.held()) guard_.Lock();
    Staging staging(hooks_);
    // The series' folder as it will stand: its file and its stills.
    const std::string series = staging.dir() + "/series";
    const std::string stills = series + "/" + StillsFolderName(name_);
    if (::mkdir(series.c_str(), 0777) != 0 || ::mkdir(stills.c_str(), 0777) != 0)
      throw Failure{"не удаётся создать папку " + Quoted(stills) + ": " + Errno()};

    LinkExistingStills(stills);
    ReadFrames(stills, staging);
    WritePlayerPages(stills, staging);
    WriteNewFile(series + "/" + SeriesFileName(name_), SeriesFileBytes(name_, Texts()));
    staging.Step("series file written");
    if (!poster_bytes_.empty()) {
      WriteNewFile(staging.dir() + "/poster.png", poster_bytes_);
      staging.Step("poster written");
    }
    if (!listed_) {
      WriteNewFile(staging.dir() + "/list.txt", insertion_.bytes);
      staging.Step("list written");
    }
    StopIfAsked();
    if (!listed_ && !guard_.locked()) ListUnchanged();

    // A new series' folder goes into place whole; a replaced one keeps any
    // other files it holds and gets a new file and new stills.
    if (!EntryExists(series_dir_)) {
      staging.Plan("series", series_dir_);
    } else {
      staging.Plan("series/" + StillsFolderName(name_), stills_dir_);
      staging.Plan("series/" + SeriesFileName(name_), SeriesFilePath(name_));
    }
    if (!poster_bytes_.empty()) staging.Plan("poster.png", poster_path_);
    // The list last: until it names the series, the viewer does not see it.
    if (!listed_) staging.Plan("list.txt", kListFile);
    {
      const SignalsHeld held;
      staging.PlaceAll();
    }
    SyncFolder(CatalogueFolder);
    SyncFolder(series_dir_);
  }

  // Without a lock another run may have written the list since it was read;
  // writing ours over it would drop that run's line. Such a run ends here,
  // before anything is put into place.
  void ListUnchanged() const {
    std::string now;
    const WholeRead read = ReadWholeArgumentFile(kListFile, kMaxSettingsFileBytes, &now);
    const bool same = read == WholeRead::Read ? list_existed_ && now == list_bytes_
                                               : !list_existed_ && read == WholeRead::Failed && errno == ENOENT;
    if (!same)
      throw Failure{Quoted(kListFile) + " изменился, пока tvshelf-add работал: в каталоге работает кто-то ещё, а "
                    "файловая система не даёт заблокировать папку «film». Ничего не записано, чтобы не потерять "
                    "чужую строку; запустите ту же команду снова"};
  }

  std::vector<EpisodeText> Texts() const {
    std::vector<EpisodeText> texts = existing_;
    for (const Episode& e : episodes_) texts.push_back(e.text);
    return texts;
  }

  // Reads a still for every episode into `stills`, numbered as the episodes
  // that stay: a file that ends before its first frame is no episode and is
  // dropped with a note. The first frame read makes the poster when none was
  // given. The frames of as many episodes as there are workers are read at
  // once; what is written and said is then what reading them one at a time
  // writes and says, in the episodes' order.
  void ReadFrames(const std::string& stills, const Staging& staging) {
    const int n = int(episodes_.size());
    std::optional<Frame> poster_frame;
    const bool want_poster = poster_bytes_.empty() && !keep_poster_;
    std::vector<Episode> kept;
    const int batch = frames_.Workers();
    for (int from = 0; from < n; from += batch) {
      const int to = std::min(n, from + batch);
      StopIfAsked();
      if (o_.progress) Progress(err_, from, n, episodes_[std::size_t(from)].file.name, TerminalColumns());
      std::vector<int> request_of;
      std::vector<FrameResult> read = frames_.Grab(FrameRequests(from, to, want_poster && !poster_frame, request_of), o_.stop);
      StopIfAsked();
      for (int k = from; k < to; ++k) {
        Episode& e = episodes_[std::size_t(k)];
        if (o_.progress) Progress(err_, k, n, e.file.name, TerminalColumns());
        const int request = request_of[std::size_t(k - from)];
        bool cut_short = false;
        const std::size_t number = existing_.size() + kept.size() + 1;
        // A thumbnail beside the episode is its still; the video is read
        // still for the poster.
        std::optional<Frame> frame = ReadThumb(e);
        std::optional<Frame> grabbed;
        // The still of a frame read above was written on its worker.
        std::string still = request >= 0 ? std::move(read[std::size_t(request)].still) : std::string();
        if (!frame || (want_poster && !poster_frame))
          grabbed = GrabFrame(e, int(number), cut_short, request >= 0 ? &read[std::size_t(request)] : nullptr);
        if (cut_short) continue;
        if (want_poster && !poster_frame && grabbed) poster_frame = grabbed;
        if (frame) still.clear();  // the thumbnail's, not the video's
        if (!frame) frame = std::move(grabbed);
        if (frame) {
          if (still.empty()) still = JpegBytes(Scaled(*frame, FitInside(e.info.aspect, kStillBox)));
          WriteNewFile(stills + "/" + StillName(int(number)), still);
          e.still = true;
          staging.Step("still written");
        }
        kept.push_back(std::move(e));
      }
    }
    if (o_.progress) {
      Progress(err_, n, n, "", TerminalColumns());
      err_ << "\r\033[K" << std::flush;
    }
    episodes_ = std::move(kept);
    if (episodes_.empty() && existing_.empty())
      throw Failure{"среди указанных файлов нет ни одного видео, в котором есть кадр"};
    if (want_poster) {
      if (poster_frame)
        poster_bytes_ = PosterFromFrame(*poster_frame, name_);
      else
        out_ << "постера нет: ни одна серия не дала кадра\n";
    }
  }

  // What to read of the episodes from..to-1: the video of those without a
  // thumbnail, and of every one while the poster still wants a frame. (A
  // thumbnail that turns out unreadable has its video read on its own.)
  // request_of[k - from] is episode k's request, or -1.
  std::vector<FrameRequest> FrameRequests(int from, int to, bool poster_wanted, std::vector<int>& request_of) const {
    std::vector<FrameRequest> requests;
    request_of.assign(std::size_t(to - from), -1);
    for (int k = from; k < to; ++k) {
      const Episode& e = episodes_[std::size_t(k)];
      if (!e.thumb.empty() && !poster_wanted) continue;
      const Size size = FrameSize(e.info);
      const Size still = FitInside(e.info.aspect, kStillBox);
      request_of[std::size_t(k - from)] = int(requests.size());
      requests.push_back({e.file.path, e.info, size.width, size.height, still.width, still.height});
    }
    return requests;
  }

  // The episode's "-thumb" picture as a frame; empty, with a note, when it
  // cannot be read as a picture.
  std::optional<Frame> ReadThumb(const Episode& e) {
    if (e.thumb.empty()) return std::nullopt;
    std::string bytes;
    if (ReadWholeArgumentFile(e.thumb, kMaxPosterBytes, &bytes) == WholeRead::Read)
      if (const auto picture = DecodePictureBytes(bytes)) return FrameOfPicture(*picture);
    out_ << "пропущен " << Quoted(e.thumb) << ": не картинка, которую читает программа; кадр будет из видео\n";
    return std::nullopt;
  }

  // The whole frame of an episode, decoded at its own size: the still and
  // the poster are scaled down from it with a filter that weighs every
  // pixel. Empty, with a note, when there is none; `cut_short` when the file
  // ends before its first frame. `read` is the episode's frame when it has
  // been read already.
  std::optional<Frame> GrabFrame(const Episode& e, int number, bool& cut_short, FrameResult* read) {
    FrameResult here;
    if (!read) {
      const Size size = FrameSize(e.info);
      here = std::move(frames_.Grab({{e.file.path, e.info, size.width, size.height}}, o_.stop).front());
      read = &here;
    }
    std::optional<Frame> frame = std::move(read->frame);
    const std::string why = read->why;
    cut_short = read->cut_short;
    StopIfAsked();
    if (frame) return frame;
    if (o_.progress) err_ << "\r\033[K" << std::flush;
    if (cut_short)
      out_ << "пропущен " << Quoted(e.file.name) << ": " << why << " (файл недокачан или обрезан)\n";
    else
      out_ << "серия " << number << " " << Quoted(e.file.name) << ": кадра нет (" << why << ")\n";
    return std::nullopt;
  }

  // The checker's findings about the new series: its files, and the list's
  // findings about its line or the list as a whole.
  int Check() {
    const std::string list = Cp1251ToUtf8(SeriesListFile);
    const int line = ListLine();
    std::vector<Problem> mine;
    bool no_default = false;
    int descriptions_missing = 0;
    for (const Problem& p : CheckCatalogue()) {
      const bool own = p.file == poster_path_ || p.file.starts_with(series_dir_ + "/");
      const bool list_line = p.file == list && (p.line == 0 || (line > 0 && p.line == line));
      no_default = no_default || p.kind == check_kind::DefaultSeriesMissing;
      // Missing descriptions and stills leave a field empty; the series
      // shows all the same. They are counted, not reported one by one.
      if (own && p.kind == check_kind::DescriptionMissing) ++descriptions_missing;
      else if ((own || list_line) && p.kind != check_kind::StillMissing) mine.push_back(p);
    }
    const SeriesContent reading = ReadSeries(name_cp_).value_or(SeriesContent{});
    int stills = 0;
    for (std::size_t k = 1; k <= reading.titles.size(); ++k)
      stills += EntryExists(StillPath(name_, int(k))) ? 1 : 0;
    out_ << "Добавлен сериал " << Quoted(name_) << ": серий " << reading.titles.size() << ", кадров " << stills
         << (EntryExists(poster_path_) ? ", постер " + poster_path_ : ", без постера") << "\n";
    if (descriptions_missing > 0)
      out_ << "Без описания серий: " << descriptions_missing << " из " << reading.titles.size()
           << ". Чтобы добавить описание, положите рядом с видео текст с тем же именем и расширением .txt "
              "(первый абзац — описание) и запустите tvshelf-add с --update.\n";
    if (no_default)
      out_ << "Заметка: в каталоге нет сериала " << Quoted(Cp1251ToUtf8(DefaultSeries))
           << ", с которого программа начинает: она откроется без постера и названий серий; "
              "выберите сериал в «Список фильмов».\n";
    for (const Problem& p : mine) out_ << FormatProblem(p) << "\n";
    if (mine.empty()) {
      out_ << "Проверка: проблем не найдено.\n";
      return kAddClean;
    }
    out_ << "Проверка: найдено проблем: " << mine.size() << ".\n";
    return kAddFindings;
  }

  // The line of the list that names the series (from 1), 0 when unknown.
  int ListLine() const {
    std::string bytes;
    if (ReadWholeArgumentFile(kListFile, kMaxSettingsFileBytes, &bytes) != WholeRead::Read) return 0;
    return ListLineNaming(bytes, name_cp_);
  }

  const AddOptions& o_;
  std::ostream& out_;
  std::ostream& err_;
  const AddHooks& hooks_;
  MediaReader media_;
  FramePool frames_{o_.jobs > 0 ? o_.jobs : DefaultFrameWorkers()};
  std::string name_, name_cp_;
  std::string catalogue_, real_catalogue_;
  std::string series_dir_, stills_dir_, poster_path_;  // as the file system names them
  std::string list_bytes_;
  bool list_existed_ = false;
  bool listed_ = false;
  bool present_ = false;  // listed, or its folder or poster in film/
  bool half_added_ = false;  // an earlier version's killed run left this series' folder
  CatalogueGuard guard_{out_, hooks_};  // film/'s lock and what killed runs left there
  ListInsertion insertion_;
  std::string poster_bytes_;
  std::vector<Episode> episodes_;
  std::vector<EpisodeText> existing_;  // --update: the series' episodes as they are
  std::vector<Episode> refreshed_;     // --update: episodes of the series given subtitles since
  bool keep_poster_ = false;           // --update: the series has its poster
  int descriptions_added_ = 0;         // --update: to episodes that had none
};

}  // namespace

int RunAdd(const AddOptions& options, std::ostream& raw_out, std::ostream& raw_err, const AddHooks& hooks) {
  const WorkingDirectoryGuard back;
  // File names, titles and library messages are shown, never obeyed.
  VisibleLines out_lines(raw_out), err_lines(raw_err);
  std::ostream out(&out_lines), err(&err_lines);
  try {
    Run run(options, out, err, hooks);
    const int status = run.Go();
    out.flush();
    return status;
  } catch (const Failure& f) {
    out.flush();
    if (options.progress) err << "\r\033[K";
    err << "tvshelf-add: " << f.message << "\n";
    err.flush();
    return kAddError;
  }
}
