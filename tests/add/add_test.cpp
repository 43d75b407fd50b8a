// tvshelf-add on folders of short clips rendered here with GStreamer: what it
// writes, read back with the viewer's own code, and what it leaves alone.
#include "add.h"

#include <cairo.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "check.h"
#include "catalogue/catalogue_names.h"
#include "fixture.h"
#include "images.h"
#include "media.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/picture.h"
#include "catalogue/series.h"
#include "player_page.h"

// Under the sanitizers: memory that libraries keep for the life of the
// process is not a leak of ours. GLib's first table of quarks is allocated by
// its initialiser while the dynamic loader loads it, and dropped on purpose
// when GStreamer's types outgrow it; Pango keeps the font configuration once
// the poster's name is drawn. Both are named by module, which needs no
// debugging symbols: the loader's functions have names only where its
// debugging symbols are installed. Full stacks are needed to tell, as the
// system libraries have no frame pointers.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:ld-linux\nleak:libfontconfig.so\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

namespace fs = std::filesystem;

// One stretch of a clip: a videotestsrc pattern for so many tenths of a second.
struct Stretch {
  const char* pattern;
  int frames;
};

bool HasElement(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (f) gst_object_unref(f);
  return f != nullptr;
}

// Renders a clip (160 x 90 unless given) at 10 frames a second, a key frame
// every 5 frames: VP8 in WebM, or H.264 in MP4; `mux` names another muxer
// for H.264, with a key frame every 10 frames and an AAC sound track.
void MakeClip(const fs::path& path, const std::vector<Stretch>& stretches, bool mp4 = false, int width = 160,
              int height = 90, const std::string& mux = "") {
  gst_init(nullptr, nullptr);
  fs::create_directories(path.parent_path());
  std::string launch = "concat name=c ! videoconvert ! ";
  if (!mux.empty())
    launch += "x264enc key-int-max=10 speed-preset=ultrafast ! " + mux + " name=m";
  else
    launch += mp4 ? "x264enc key-int-max=5 speed-preset=ultrafast ! mp4mux faststart=true"
                  : "vp8enc deadline=1 keyframe-max-dist=5 ! webmmux";
  launch += " ! filesink name=out ";
  if (!mux.empty()) {
    int frames = 0;
    for (const Stretch& s : stretches) frames += s.frames;
    launch += "audiotestsrc num-buffers=" + std::to_string(frames * 44100 / 10240) +
              " samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! avenc_aac ! aacparse ! m. ";
  }
  for (const Stretch& s : stretches)
    launch += std::string("videotestsrc pattern=") + s.pattern + " num-buffers=" + std::to_string(s.frames) +
              " ! video/x-raw,width=" + std::to_string(width) +
              ",height=" + std::to_string(height) + ",framerate=10/1 ! c. ";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
  ASSERT_TRUE(pipeline) << (error ? error->message : "");
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  ASSERT_TRUE(ok) << "could not render " << path;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every file under `root` with its bytes: a catalogue's whole state.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? ReadBytes(e.path()) : "<dir>";
  return files;
}

struct Rgb {
  int r, g, b;
};

// The colour of a picture at a point, and whether it is near `want`.
::testing::AssertionResult ColourNear(const Picture& p, int x, int y, Rgb want) {
  const std::uint8_t* px = &p.rgba[(std::size_t(y) * p.width + x) * 4];
  const int d = std::max({std::abs(px[0] - want.r), std::abs(px[1] - want.g), std::abs(px[2] - want.b)});
  if (d <= 24) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(px[0]) << "," << int(px[1]) << ","
                                       << int(px[2]) << ", want " << want.r << "," << want.g << "," << want.b;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The clips every run starts from, rendered once.
class AddTest : public CatalogueTest {
 protected:
  static fs::path clips;

  static void SetUpTestSuite() {
    clips = fs::temp_directory_path() / ("tvshelf-add-clips-" + std::to_string(::getpid()));
    fs::remove_all(clips);
    // Red at a third of its 6 seconds.
    MakeClip(clips / "red.webm", {{"blue", 10}, {"red", 50}});
    // Black at a third, green from 3.6 s: the black frame is skipped.
    MakeClip(clips / "dark.webm", {{"black", 36}, {"green", 24}});
    MakeClip(clips / "blue.webm", {{"blue", 30}});
    if (HasElement("x264enc")) MakeClip(clips / "white.mp4", {{"white", 30}}, true);
    // Fine rings and diagonals at 640 x 360: what a poor scaler garbles.
    MakeClip(clips / "fine.webm", {{"pinwheel", 15}, {"circular", 15}}, false, 640, 360);
    if (HasElement("x264enc")) MakeClip(clips / "fine.mp4", {{"pinwheel", 15}, {"circular", 15}}, true, 640, 360);
    // A transport stream whose seeks land between key frames.
    if (HasElement("x264enc") && HasElement("avenc_aac") && HasElement("mpegtsmux") && HasElement("tsdemux"))
      MakeClip(clips / "red.ts", {{"blue", 10}, {"red", 70}}, false, 160, 90, "mpegtsmux");
  }
  static void TearDownTestSuite() { fs::remove_all(clips); }

  fs::path Root() const { return dir.path(); }
  fs::path Cat() const { return Root() / "cat"; }

  // Runs tvshelf-add on `sources` into the catalogue "cat".
  int Add(std::vector<std::string> sources, AddOptions o = {}, const AddHooks& hooks = {}) {
    o.catalogue = Cat().string();
    o.sources = std::move(sources);
    out.str("");
    err.str("");
    fs::create_directories(Cat());
    return RunAdd(o, out, err, hooks);
  }

  // A folder of copies of the clips under the given names.
  fs::path Folder(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path f = Root() / folder;
    fs::create_directories(f);
    for (const auto& [clip, name] : files) fs::copy_file(clips / clip, f / name, fs::copy_options::overwrite_existing);
    return f;
  }

  // Reads a series of "cat" as the viewer does.
  SeriesContent Read(const std::string& name_utf8) {
    const fs::path back = fs::current_path();
    fs::current_path(Cat());
    SeriesContent r = ReadSeries(W(name_utf8)).value_or(SeriesContent{});
    fs::current_path(back);
    return r;
  }

  std::ostringstream out, err;
};

fs::path AddTest::clips;

TEST_F(AddTest, AFolderBecomesASeriesTheViewerReads) {
  // Outside the catalogue: numbered, with a Cyrillic name, sidecars in both
  // encodings, a clip without an extension, a text file and a clip cut short.
  const fs::path src = Folder("Маяк", {{"red.webm", "01 Пролог.webm"},
                                       {"dark.webm", "2 Тёмная ночь.720p.x264.webm"},
                                       {"blue.webm", "10 Финал"}});
  WriteBytes(src / "01 Пролог.txt", "Первая серия:\nсмотритель приезжает.\n\nВторой абзац.");
  WriteBytes(src / "2 Тёмная ночь.720p.x264.txt", W("Название: Ночь\n\nШторм отрезает маяк."));
  WriteBytes(src / "читать.txt", "не видео\n");
  const std::string red = ReadBytes(src / "01 Пролог.webm");
  WriteBytes(src / "05 обрыв.webm", red.substr(0, 500));
  const bool mp4 = fs::exists(clips / "white.mp4");
  if (mp4) fs::copy_file(clips / "white.mp4", src / "03 Белая.mp4");

  const int status = Add({src.string()});
  EXPECT_EQ(status, kAddClean) << out.str() << err.str();  // some episodes lack descriptions: counted only
  EXPECT_NE(out.str().find("«читать.txt»"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("«05 обрыв.webm»"), std::string::npos) << out.str();

  const SeriesContent r = Read("Маяк");
  std::vector<std::string> titles = {"1. Пролог", "2. Ночь"};
  std::vector<std::string> files = {"01%20Пролог.webm", "2%20Тёмная%20ночь.720p.x264.webm"};
  if (mp4) titles.push_back("3. Белая"), files.push_back("03%20Белая.mp4");
  const std::size_t cut = titles.size();  // the clip cut short, if it counts as a video at all
  const bool cut_listed = r.titles.size() == titles.size() + 2;
  if (cut_listed) titles.push_back(std::to_string(cut + 1) + ". обрыв"), files.push_back("05%20обрыв.webm");
  titles.push_back(std::to_string(titles.size() + 1) + ". Финал");
  files.push_back("10%20Финал");
  std::vector<std::string> want_titles, want_addresses;
  for (std::size_t k = 0; k < titles.size(); ++k) {
    want_titles.push_back(W(titles[k]));
    want_addresses.push_back(W("file://" + (Root() / "Маяк").string() + "/" + files[k]));
  }
  EXPECT_EQ(r.titles, want_titles);
  EXPECT_EQ(r.addresses, want_addresses);
  EXPECT_EQ(r.descriptions.at(0), W("Первая серия: смотритель приезжает."));
  EXPECT_EQ(r.descriptions.at(1), W("Шторм отрезает маяк."));
  EXPECT_EQ(r.descriptions.at(titles.size() - 1), "");

  // Stills at the size of the still's place, in the clip's colour at a third
  // (green for the clip that is black there).
  const fs::path stills = Cat() / "film/Маяк/Маяк";
  std::vector<Rgb> colours = {kRed, kGreen};
  if (mp4) colours.push_back(kWhite);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    const auto still = DecodePictureBytes(ReadBytes(stills / (std::to_string(k + 1) + ".jpg")));
    ASSERT_TRUE(still) << k + 1;
    EXPECT_EQ(still->width, 192);
    EXPECT_EQ(still->height, 108);
    EXPECT_TRUE(ColourNear(*still, 96, 54, colours[k])) << "still " << k + 1;
  }
  if (cut_listed) {
    EXPECT_FALSE(fs::exists(stills / (std::to_string(cut + 1) + ".jpg")));  // no frame in it
  }
  const auto last = DecodePictureBytes(ReadBytes(stills / (std::to_string(titles.size()) + ".jpg")));
  ASSERT_TRUE(last);
  EXPECT_TRUE(ColourNear(*last, 96, 54, kBlue));

  // The poster: the first episode's frame, the name on a dark band below.
  const auto poster = DecodePictureBytes(ReadBytes(Cat() / "film/Маяк.png"));
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width, 480);
  EXPECT_EQ(poster->height, 280);
  EXPECT_TRUE(ColourNear(*poster, 240, 100, kRed));
  EXPECT_TRUE(ColourNear(*poster, 5, 275, {83, 7, 7}));  // red under the band's 70 % of (10,10,10)

  EXPECT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), W("[список фильмов]\r\nНазвание 0=Маяк\r\n"));
  // Nothing temporary is left.
  for (const auto& [file, bytes] : Snapshot(Cat())) EXPECT_EQ(file.find(".tvshelf-add"), std::string::npos) << file;
  for (const auto& [file, bytes] : Snapshot(Cat())) EXPECT_NE(file[0], '.') << file;
}

TEST_F(AddTest, AddedToAnExistingListAndCheckedClean) {
  // Episodes under the catalogue get relative addresses.
  const fs::path src = Folder("cat/media/Сад", {{"red.webm", "Сад s01e01.webm"}, {"blue.webm", "Сад s01e02.webm"}});
  WriteBytes(src / "Сад s01e01.txt", "Первая.");
  WriteBytes(src / "Сад s01e02.txt", "Вторая.");
  const std::string list = W("; мой каталог\n[список фильмов]\nНазвание 0=Старый\n[online]\nlisting=x\n");
  WriteBytes(Cat() / "film/список_фильмов.txt", list);

  AddOptions o;
  o.name = "Сад у дома";
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << out.str() << err.str();
  EXPECT_NE(out.str().find("проблем не найдено"), std::string::npos) << out.str();

  const std::string now = ReadBytes(Cat() / "film/список_фильмов.txt");
  const std::string head = W("; мой каталог\n[список фильмов]\nНазвание 0=Старый\n");
  EXPECT_EQ(now, head + W("Название 1=Сад у дома\n") + list.substr(head.size()));
  const SeriesContent r = Read("Сад у дома");
  EXPECT_EQ(r.titles, (std::vector<std::string>{W("1. Серия 1"), W("2. Серия 2")}));
  EXPECT_EQ(r.addresses, (std::vector<std::string>{W("media/Сад/Сад%20s01e01.webm"), W("media/Сад/Сад%20s01e02.webm")}));

  // The checker, over the whole catalogue, finds nothing about the new series.
  fs::current_path(Cat());
  for (const Problem& p : CheckCatalogue()) EXPECT_EQ(p.file.find("Сад у дома"), std::string::npos) << FormatProblem(p);
}

TEST_F(AddTest, AFailedListRenameLeavesTheCatalogueAsItWas) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}, {"blue.webm", "2.webm"}});
  WriteBytes(Cat() / "film/список_фильмов.txt", W("[список фильмов]\r\nНазвание 0=Старый\r\n"));
  const auto before = Snapshot(Cat());
  AddHooks hooks;
  hooks.rename_file = [](const char* from, const char* to) {
    if (std::string(to) == "film/список_фильмов.txt") {
      errno = ENOSPC;
      return -1;
    }
    return ::rename(from, to);
  };
  EXPECT_EQ(Add({src.string()}, {}, hooks), kAddError);
  EXPECT_NE(err.str().find("список_фильмов.txt"), std::string::npos) << err.str();
  EXPECT_EQ(Snapshot(Cat()), before);

  // The same with a series being replaced: its old files come back.
  ASSERT_EQ(Add({src.string()}), kAddClean) << err.str();
  fs::remove(Cat() / "film/список_фильмов.txt");  // so that the list is written again
  const auto replaced = Snapshot(Cat());
  AddOptions o;
  o.replace = true;
  const fs::path fewer = Folder("other/Сад", {{"blue.webm", "1.webm"}});
  EXPECT_EQ(Add({fewer.string()}, o, hooks), kAddError);
  EXPECT_EQ(Snapshot(Cat()), replaced);
}

TEST_F(AddTest, ReplacingNeedsToBeAskedFor) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}, {"blue.webm", "2.webm"}});
  ASSERT_EQ(Add({src.string()}), kAddClean) << err.str();
  const auto first = Snapshot(Cat());
  // Refused before the files are looked at: no note about one.
  WriteBytes(src / "заметки.odt", "не видео");
  EXPECT_EQ(Add({src.string()}), kAddError);
  EXPECT_NE(err.str().find("--replace"), std::string::npos) << err.str();
  EXPECT_EQ(out.str().find("заметки.odt"), std::string::npos) << out.str();
  fs::remove(src / "заметки.odt");
  EXPECT_EQ(Snapshot(Cat()), first);

  AddOptions o;
  o.replace = true;
  const fs::path fewer = Folder("other/Сад", {{"blue.webm", "1.webm"}});
  EXPECT_EQ(Add({fewer.string()}, o), kAddClean) << err.str();
  EXPECT_EQ(Read("Сад").titles, std::vector<std::string>{W("1. Серия 1")});
  EXPECT_FALSE(fs::exists(Cat() / "film/Сад/Сад/2.jpg"));
  // Listed once.
  EXPECT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), W("[список фильмов]\r\nНазвание 0=Сад\r\n"));
  for (const auto& [file, bytes] : Snapshot(Cat())) EXPECT_EQ(file.find(".tvshelf-add"), std::string::npos) << file;
}

// film/<name> a link to a folder elsewhere, the name not in the list: the
// link is an existing series, and neither a plain run nor --replace writes
// into or deletes anything in the folder it leads to.
TEST_F(AddTest, ALinkedSeriesFolderIsNeverWrittenThrough) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}});
  const fs::path target = Root() / "elsewhere";
  WriteBytes(target / "Сад" / "precious.jpg", "не кадр, а чужой файл");
  WriteBytes(target / "Сад.txt", "чужой текст");
  fs::create_directories(Cat() / "film");
  fs::create_directory_symlink(target, Cat() / "film" / "Сад");
  const auto target_before = Snapshot(target);
  const auto catalogue_before = Snapshot(Cat());
  const struct {
    const char* what;
    bool replace;
    std::string message;  // part of the error
  } cases[] = {
      {"without --replace", false, "уже есть"},
      {"with --replace", true, "ссылка"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddOptions o;
    o.replace = c.replace;
    EXPECT_EQ(Add({src.string()}, o), kAddError) << out.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(Snapshot(target), target_before);
    EXPECT_EQ(Snapshot(Cat()), catalogue_before);
    EXPECT_TRUE(fs::is_symlink(Cat() / "film" / "Сад"));
  }
}

TEST_F(AddTest, RefusalsWriteNothing) {
  const fs::path plain = Folder("Сад", {{"red.webm", "1.webm"}});
  const fs::path chinese = Folder("Сад 中", {{"red.webm", "1.webm"}});
  const fs::path no_video = Root() / "Пусто";
  WriteBytes(no_video / "a.txt", "текст");
  std::vector<std::pair<std::string, std::string>> many;
  for (int k = 1; k <= 21; ++k) many.push_back({"blue.webm", std::to_string(k) + ".webm"});
  const fs::path big = Folder("Длинный", many);
  Folder("Шоу/Сезон 2", {{"red.webm", "1.webm"}});
  Folder("Шоу/Сезон 3", {{"red.webm", "1.webm"}});

  struct Case {
    std::string what;
    std::vector<std::string> sources;
    std::string name;
    std::string message;  // part of the error
  };
  const std::vector<Case> cases = {
      {"name outside Windows-1251", {chinese.string()}, "", "«中» (U+4E2D)"},
      {"slash", {plain.string()}, "a/b", "«/»"},
      {"dot-dot", {plain.string()}, "..", "«..»"},
      {"no video", {no_video.string()}, "", "нет ни одного видео"},
      {"missing source", {(Root() / "нет").string()}, "", "нет такого файла"},
      {"more than 20", {big.string()}, "", "--episodes 21-21 '" + big.string() + "'"},
      {"season folders", {(Root() / "Шоу").string()}, "", "tvshelf-add '" + (Root() / "Шоу/Сезон 2").string() + "'"},
      {"two seasons", {(Root() / "Шоу/Сезон 2").string(), (Root() / "Шоу/Сезон 3").string()}, "", "здесь сезонов: 2"},
  };
  for (const Case& c : cases) {
    AddOptions o;
    o.name = c.name;
    EXPECT_EQ(Add(c.sources, o), kAddError) << c.what;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
    EXPECT_TRUE(Snapshot(Cat() / "film").empty()) << c.what;
  }

  // An interruption (the flag the signal handler sets) before anything is
  // placed.
  const bool stop = true;
  AddOptions stopped;
  stopped.stop = &stop;
  EXPECT_EQ(Add({plain.string()}, stopped), kAddError);
  EXPECT_NE(err.str().find("прервано"), std::string::npos) << err.str();
  EXPECT_TRUE(Snapshot(Cat()).empty());

  // --name overrides a folder name Windows-1251 cannot hold; --episodes
  // takes a part of a long folder.
  AddOptions o;
  o.name = "Сад";
  EXPECT_EQ(Add({chinese.string()}, o), kAddClean) << err.str();
  o.name = "Длинный 2";
  o.first = 21;
  EXPECT_EQ(Add({big.string()}, o), kAddClean) << err.str();
  EXPECT_EQ(Read("Длинный 2").titles, std::vector<std::string>{W("1. Серия 21")});
}

TEST_F(AddTest, FoldersKeepTheirOrderAndFilesNamedOneByOneAreSorted) {
  // Season folders in the order given, each sorted.
  const fs::path s1 = Folder("s1", {{"red.webm", "10.webm"}, {"red.webm", "9.webm"}});
  const fs::path s2 = Folder("s2", {{"blue.webm", "1.webm"}});
  AddOptions o;
  o.name = "Сезоны";
  ASSERT_LE(Add({s2.string(), s1.string()}, o), kAddFindings) << err.str();
  const auto file = [&](const fs::path& p) { return "file://" + p.string(); };
  EXPECT_EQ(Read("Сезоны").addresses,
            (std::vector<std::string>{file(s2 / "1.webm"), file(s1 / "9.webm"), file(s1 / "10.webm")}));

  // Files named one by one (as a shell's "*" lists them), with the text
  // beside one of them.
  const fs::path x = Folder("x", {{"red.webm", "10 Б.webm"}, {"blue.webm", "2 А.webm"}});
  WriteBytes(x / "2 А.txt", "Описание А.");
  o.name = "Файлы";
  ASSERT_LE(Add({(x / "10 Б.webm").string(), (x / "2 А.webm").string()}, o), kAddFindings) << err.str();
  const SeriesContent r = Read("Файлы");
  EXPECT_EQ(r.titles, (std::vector<std::string>{W("1. А"), W("2. Б")}));
  EXPECT_EQ(r.descriptions.at(0), W("Описание А."));
}

TEST_F(AddTest, DryRunWritesNothingAndAGivenPosterIsCropped) {
  const fs::path src = Folder("Сад", {{"red.webm", "1 Весна.webm"}});
  AddOptions o;
  o.dry_run = true;
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << err.str();
  EXPECT_NE(out.str().find("1. Весна"), std::string::npos) << out.str();
  EXPECT_TRUE(Snapshot(Cat()).empty());

  // A 100 x 20 picture, blue on the left half, green on the right: far wider
  // than the poster, it is fitted whole, in the middle.
  Picture p;
  p.width = 100, p.height = 20;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool left = x < 50;
      p.rgba.insert(p.rgba.end(), {0, std::uint8_t(left ? 0 : 255), std::uint8_t(left ? 255 : 0), 255});
    }
  const auto poster = DecodePictureBytes(PosterFromPicture(p));
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width, 480);
  EXPECT_EQ(poster->height, 280);
  EXPECT_TRUE(ColourNear(*poster, 200, 140, kBlue));
  EXPECT_TRUE(ColourNear(*poster, 280, 140, kGreen));

  // --poster with something that is not a picture.
  WriteBytes(Root() / "poster.png", "not a picture");
  o = {};
  o.poster = (Root() / "poster.png").string();
  EXPECT_EQ(Add({src.string()}, o), kAddError);
  EXPECT_NE(err.str().find("не картинка"), std::string::npos) << err.str();
  EXPECT_TRUE(Snapshot(Cat()).empty());
}

// Files far too large for what they claim to be are skipped or refused
// before they are read: sparse files, so nothing is written to the disk.
TEST_F(AddTest, OversizedFilesAreSkippedOrRefused) {
  const fs::path src = Folder("Сад", {{"red.webm", "1 Весна.webm"}});
  const std::string list = W("[список фильмов]\r\nНазвание 0=Старый\r\n");
  WriteBytes(Cat() / "film/список_фильмов.txt", list);

  // A 4 GiB description: skipped with a note, the title from the file name.
  {
    std::ofstream(src / "1 Весна.txt");
    fs::resize_file(src / "1 Весна.txt", std::uintmax_t(4) << 30);
    EXPECT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
    EXPECT_NE(out.str().find("«" + (src / "1 Весна.txt").string() + "»: больше 1 МиБ"), std::string::npos) << out.str();
    const SeriesContent r = Read("Сад");
    EXPECT_EQ(r.titles, std::vector<std::string>{W("1. Весна")});
    EXPECT_EQ(r.descriptions.at(0), "");
    fs::remove(src / "1 Весна.txt");
  }

  struct Case {
    std::string what;
    fs::path file;
    std::uintmax_t size;
    bool poster;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"poster", Root() / "poster.png", kMaxPictureBytes + 1, true, "больше 256 МиБ"},
      {"list", Cat() / "film/список_фильмов.txt", (std::uintmax_t(64) << 20) + 1, false, "больше 64 МиБ"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Cat() / "film");
    WriteBytes(Cat() / "film/список_фильмов.txt", list);
    const auto before = Snapshot(Cat());
    std::ofstream(c.file, std::ios::app).flush();
    const std::uintmax_t size = fs::file_size(c.file);
    fs::resize_file(c.file, c.size);
    AddOptions o;
    if (c.poster) o.poster = c.file.string();
    EXPECT_EQ(Add({src.string()}, o), kAddError) << c.what;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
    EXPECT_EQ(fs::file_size(c.file), c.size) << c.what;
    fs::resize_file(c.file, size);  // its own bytes back, as they were
    EXPECT_EQ(Snapshot(Cat()), before) << c.what;
  }

  // A list just under the cap that the new line would take over it.
  const std::string head = W("[список фильмов]\r\n; ");
  const std::string full = head + std::string((std::size_t(64) << 20) - head.size() - 8, 'x') + "\r\n";
  WriteBytes(Cat() / "film/список_фильмов.txt", full);
  EXPECT_EQ(Add({src.string()}), kAddError);
  EXPECT_NE(err.str().find("стал бы больше 64 МиБ"), std::string::npos) << err.str();
  EXPECT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), full);
  EXPECT_FALSE(fs::exists(Cat() / "film/Сад"));
}

// Runs a tvshelf-add program in the catalogue "cat"; TVSHELF_ADD_KILL_AT is
// set when `kill_at` is not 0. The raw wait status; the output in `output`.
int RunProgram(const fs::path& catalogue, const std::string& program, const std::vector<std::string>& args,
               long kill_at, std::string& output) {
  const fs::path log = catalogue.parent_path() / "log.txt";
  // Under the sanitizers the programs get this test's suppressions too.
  const fs::path suppressions = catalogue.parent_path() / "lsan.supp";
  WriteBytes(suppressions, __lsan_default_suppressions());
  auto quoted = [](const std::string& s) { return "'" + s + "'"; };
  std::string command = "cd " + quoted(catalogue.string()) +
                        " && exec env ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" +
                        quoted(suppressions.string());
  if (kill_at) command += " TVSHELF_ADD_KILL_AT=" + std::to_string(kill_at);
  command += " " + quoted(program);
  for (const std::string& a : args) command += " " + quoted(a);
  command += " >" + quoted(log.string()) + " 2>&1 </dev/null";
  const int raw = std::system(command.c_str());
  output = ReadBytes(log);
  return raw;
}

bool Killed(int raw) { return WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL; }

// Puts a catalogue back to a snapshot.
void Restore(const fs::path& root, const std::map<std::string, std::string>& files) {
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [file, bytes] : files) {
    if (bytes == "<dir>")
      fs::create_directories(root / file);
    else
      WriteBytes(root / file, bytes);
  }
}

bool HasLeftovers(const std::map<std::string, std::string>& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& f) {
    return f.first.find(".tvshelf-add") != std::string::npos || f.first.find(".tmp-") != std::string::npos;
  });
}

// The program is killed at each of its steps in turn, while it writes a new
// series and while it replaces one, and once more while the next run puts
// back what the killed one left. The run after that finds the catalogue as
// it was before the killed run or as the killed run would have left it,
// never anything in between, and it then adds the series as a run that was
// never interrupted does.
TEST_F(AddTest, AKillAtAnyStepIsUndoneByTheNextRun) {
  const fs::path two = Folder("Сад", {{"red.webm", "1 Весна.webm"}, {"blue.webm", "2 Лето.webm"}});
  WriteBytes(two / "1 Весна.txt", "Первая.");
  const fs::path one = Folder("other/Сад", {{"dark.webm", "1 Ночь.webm"}});
  WriteBytes(Cat() / "film/список_фильмов.txt", W("[список фильмов]\r\nНазвание 0=Старый\r\n"));
  WriteBytes(Cat() / "film/Старый.png", "old poster");
  const auto empty = Snapshot(Cat());
  std::string output;

  // What uninterrupted runs leave: the series added, then replaced.
  const std::vector<std::string> add = {"--name", "Сад", two.string()};
  const std::vector<std::string> replace = {"--name", "Сад", "--replace", one.string()};
  ASSERT_TRUE(WIFEXITED(RunProgram(Cat(), TVSHELF_ADD_BINARY, add, 0, output))) << output;
  const auto added = Snapshot(Cat());
  ASSERT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), W("[список фильмов]\r\nНазвание 0=Старый\r\nНазвание 1=Сад\r\n"));
  ASSERT_TRUE(WIFEXITED(RunProgram(Cat(), TVSHELF_ADD_BINARY, replace, 0, output))) << output;
  const auto replaced = Snapshot(Cat());
  ASSERT_NE(added, replaced);
  ASSERT_FALSE(HasLeftovers(added) || HasLeftovers(replaced));

  struct Scenario {
    std::string what;
    std::map<std::string, std::string> start, done;
    std::vector<std::string> args;
  };
  for (const Scenario& sc : {Scenario{"add", empty, added, add}, Scenario{"replace", added, replaced, replace}}) {
    int kills = 0;
    for (long step = 1;; ++step) {
      SCOPED_TRACE(sc.what + ", killed at step " + std::to_string(step));
      Restore(Cat(), sc.start);
      const int raw = RunProgram(Cat(), TVSHELF_ADD_KILLABLE, sc.args, step, output);
      if (!Killed(raw)) {
        // Past the last step: the run ended by itself, as an uninterrupted one.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) <= 1) << output;
        EXPECT_EQ(Snapshot(Cat()), sc.done);
        break;
      }
      ++kills;
      // When the killed run had begun to put things into place, the next run
      // is killed too, at its first step: while it puts them back.
      bool planned = false;
      for (const auto& e : fs::directory_iterator(Cat() / "film"))
        planned = planned || fs::exists(e.path() / "plan");
      if (planned) {
        const int raw2 = RunProgram(Cat(), TVSHELF_ADD_KILLABLE, {"--name", "Сад", two.string()}, 1, output);
        EXPECT_TRUE(Killed(raw2)) << output;
      }
      // A run that needs no --replace puts back what the killed runs left,
      // and then stops at the series if it exists.
      const int again = RunProgram(Cat(), TVSHELF_ADD_BINARY, {"--name", "Сад", two.string()}, 0, output);
      ASSERT_TRUE(WIFEXITED(again)) << output;
      const auto now = Snapshot(Cat());
      if (WEXITSTATUS(again) == kAddError) {
        EXPECT_NE(output.find("уже есть"), std::string::npos) << output;
        EXPECT_TRUE(now == sc.start || now == sc.done) << output;
        EXPECT_FALSE(HasLeftovers(now));
        if (sc.what == "add") {
          EXPECT_EQ(now, sc.done) << output;  // refused only once the series was in place
        }
      } else {
        EXPECT_EQ(sc.what, "add") << output;
        EXPECT_EQ(now, added) << output;
      }
      if (sc.what == "replace") {
        ASSERT_TRUE(WIFEXITED(RunProgram(Cat(), TVSHELF_ADD_BINARY, replace, 0, output))) << output;
        EXPECT_EQ(Snapshot(Cat()), replaced) << output;
      }
      ASSERT_LT(step, 100) << "the program never ended by itself";
    }
    EXPECT_GE(kills, 8) << sc.what;  // every still, piece and the commit is a step
  }
}

// What a killed run of an earlier version left: its staging folder, its
// temporary list naming the series, and the series' folder and poster
// without a line in the list. The next run removes the leftovers and adds the
// series without --replace.
TEST_F(AddTest, LeftoversOfAnEarlierVersionAreCleanedUp) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}});
  const std::string list = W("[список фильмов]\r\nНазвание 0=Старый\r\n");
  WriteBytes(Cat() / "film/список_фильмов.txt", list);
  ASSERT_EQ(Add({src.string()}), kAddClean) << err.str();
  const auto added = Snapshot(Cat());
  fs::rename(Cat() / "film/список_фильмов.txt", Cat() / "film/.список_фильмов.txt.tmp-a1B2c3");
  WriteBytes(Cat() / "film/список_фильмов.txt", list);
  // Staging folders are private, as mkdtemp makes them.
  WriteBytes(Cat() / "film/.tvshelf-add-Xy12Zq/Сад/1.jpg", "half a still");
  WriteBytes(Cat() / "film/Сад/.tvshelf-add-Qw34Er/Сад.txt", "x");
  fs::permissions(Cat() / "film/.tvshelf-add-Xy12Zq", fs::perms::owner_all);
  fs::permissions(Cat() / "film/Сад/.tvshelf-add-Qw34Er", fs::perms::owner_all);
  WriteBytes(Cat() / "film/.Сад.png.old-Ab12Cd", "old poster");

  EXPECT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
  EXPECT_EQ(Snapshot(Cat()), added) << out.str();
  EXPECT_NE(out.str().find("остаток прерванного запуска"), std::string::npos) << out.str();

  // A series folder without a list line and without such traces is the
  // user's: it is not taken over.
  WriteBytes(Cat() / "film/список_фильмов.txt", list);
  const auto users = Snapshot(Cat());
  EXPECT_EQ(Add({src.string()}), kAddError);
  EXPECT_NE(err.str().find("уже есть"), std::string::npos) << err.str();
  EXPECT_EQ(Snapshot(Cat()), users);

  // A plan that names a place outside film/ is not followed, even with the
  // right inode: the folder is left with a note, the file stays, and the run
  // goes on.
  WriteBytes(Root() / "thesis.odt", "years of work");
  struct stat st {};
  ASSERT_EQ(::stat((Root() / "thesis.odt").c_str(), &st), 0);
  AddOptions other;
  other.name = "Другой";
  for (const std::string place : {"../thesis.odt", "film/../../thesis.odt"}) {
    const std::string plan = "tvshelf-add plan 1\nf\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino) +
                             "\tlist.txt\t" + place + "\n";
    WriteBytes(Cat() / "film/.tvshelf-add-999999-AbCdEf/plan", plan);
    fs::permissions(Cat() / "film/.tvshelf-add-999999-AbCdEf", fs::perms::owner_all);
    EXPECT_EQ(Add({src.string()}, other), kAddClean) << place << err.str();
    EXPECT_NE(out.str().find("удалите её сами"), std::string::npos) << out.str();
    EXPECT_EQ(ReadBytes(Root() / "thesis.odt"), "years of work") << place;
    EXPECT_TRUE(fs::exists(Cat() / "film/.tvshelf-add-999999-AbCdEf/plan")) << place;
    fs::remove_all(Cat() / "film/Другой");
    fs::remove(Cat() / "film/Другой.png");
    WriteBytes(Cat() / "film/список_фильмов.txt", list);
  }
  fs::remove_all(Cat() / "film/.tvshelf-add-999999-AbCdEf");

  // While another run holds the catalogue, a run changes nothing.
  const FileHandle film(::open((Cat() / "film").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(Fd(film), LOCK_EX), 0);
  AddOptions o;
  o.name = "Другой";
  EXPECT_EQ(Add({src.string()}, o), kAddError);
  EXPECT_NE(err.str().find("другой tvshelf-add"), std::string::npos) << err.str();
  EXPECT_EQ(Snapshot(Cat()), users);
}

// film/ may be shared with other users, who can make entries in it. A folder
// named like a staging folder is replayed only when it is this user's own
// private folder and the list does not name it as a series, and even then
// its plan moves nothing through a link. Each case, replayed as it asks,
// would take the series "Старый"'s file, or put a file over one outside the
// catalogue, or delete a series; each time the run goes on and adds its own.
TEST_F(AddTest, OnlyThisUsersPrivateStagingFoldersAreReplayedAndNeverThroughALink) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}});
  const std::string list = W("[список фильмов]\r\nНазвание 0=Старый\r\nНазвание 1=.tvshelf-add-7-Series\r\n");
  const fs::path theirs = Cat() / "film/Старый/Старый.txt", shell = Root() / "home/.bashrc", loot = Root() / "loot";
  WriteBytes(theirs, "her series");
  WriteBytes(shell, "her shell");
  fs::create_directories(loot);
  fs::create_directory_symlink(Root() / "home", Cat() / "film/evil");
  auto Inode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino);
  };
  const std::string head = "tvshelf-add plan 1\n";
  struct Case {
    const char* what;
    const char* folder;
    fs::perms mode;
    std::string plan;  // empty: none
    std::function<void(const fs::path&)> more;
    int status;
    bool stays;  // else replayed (changing nothing) and removed
  };
  const Case cases[] = {
      {"open to others", ".tvshelf-add-1-AbCdEf", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
       head + "f\t" + Inode(theirs) + "\tx\tfilm/Старый/Старый.txt\n", nullptr, kAddClean, true},
      {"a folder swapped in", ".tvshelf-add-2-AbCdEf", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
       head + "d\t" + Inode(theirs.parent_path()) + "\tseries\tfilm/Старый\n",
       [](const fs::path& d) { WriteBytes(d / "series/his.txt", "his"); }, kAddClean, true},
      {"a link on the place's way", ".tvshelf-add-3-AbCdEf", fs::perms::owner_all,
       head + "f\t" + Inode(shell) + "\tx\tfilm/evil/.bashrc\n",
       [](const fs::path& d) { WriteBytes(d / "old-0", "his shell"); }, kAddClean, false},
      {"a link on the piece's way", ".tvshelf-add-4-AbCdEf", fs::perms::owner_all,
       head + "f\t" + Inode(theirs) + "\tsub/x\tfilm/Старый/Старый.txt\n",
       [&](const fs::path& d) { fs::create_directory_symlink(loot, d / "sub"); }, kAddError, true},
      {"a series the list names", ".tvshelf-add-7-Series", fs::perms::owner_all, "",
       [](const fs::path& d) { WriteBytes(d / "keep.txt", "a series made by hand"); }, kAddClean, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Cat() / "film/список_фильмов.txt", list);
    const fs::path d = Cat() / "film" / c.folder;
    fs::create_directories(d);
    if (!c.plan.empty()) WriteBytes(d / "plan", c.plan);
    if (c.more) c.more(d);
    fs::permissions(d, c.mode);
    AddOptions o;
    o.name = "Сад";
    EXPECT_EQ(Add({src.string()}, o), c.status) << out.str() << err.str();
    EXPECT_EQ(ReadBytes(theirs), "her series");
    EXPECT_EQ(ReadBytes(shell), "her shell");
    EXPECT_TRUE(fs::is_empty(loot));
    EXPECT_FALSE(fs::is_symlink(Cat() / "film/Старый"));
    EXPECT_EQ(out.str().find("возвращён к прежнему виду"), std::string::npos) << out.str();
    EXPECT_EQ(fs::exists(d), c.stays) << out.str();
    if (c.status == kAddClean) {
      EXPECT_TRUE(fs::exists(Cat() / "film/Сад/Сад.txt"));
    }
    if (c.stays) {
      fs::permissions(d, fs::perms::owner_all);
      fs::remove_all(d);
    }
    fs::remove_all(Cat() / "film/Сад");
    fs::remove(Cat() / "film/Сад.png");
  }
}

// On a file system without locks (flock gives ENOLCK) runs in one catalogue
// cannot take turns. A run adds its series as usual, but one whose list was
// changed by another run while it read its episodes writes nothing, rather
// than put its list over the other run's line.
TEST_F(AddTest, WithoutLocksARunNeverWritesOverAListChangedMeanwhile) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}});
  const std::string list = W("[список фильмов]\r\nНазвание 0=Старый\r\n");
  const std::string others = list + W("Название 1=Чужой\r\n");
  AddHooks hooks;
  hooks.lock = [](int, int) {
    errno = ENOLCK;
    return -1;
  };
  WriteBytes(Cat() / "film/список_фильмов.txt", list);
  EXPECT_EQ(Add({src.string()}, {}, hooks), kAddClean) << err.str();
  EXPECT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), list + W("Название 1=Сад\r\n"));

  fs::remove_all(Cat() / "film");
  WriteBytes(Cat() / "film/список_фильмов.txt", list);
  const fs::path lists = Cat() / "film/список_фильмов.txt";
  hooks.step = [&](const char* done) {
    if (std::string(done) == "list written") WriteBytes(lists, others);  // another run ends meanwhile
  };
  EXPECT_EQ(Add({src.string()}, {}, hooks), kAddError);
  EXPECT_NE(err.str().find("изменился"), std::string::npos) << err.str();
  EXPECT_EQ(ReadBytes(lists), others);
  EXPECT_FALSE(fs::exists(Cat() / "film/Сад"));
  EXPECT_FALSE(HasLeftovers(Snapshot(Cat())));
}

// The frame size a JPEG frame's header gives, found before its image data.
TEST(AddMedia, JpegFrameSizeIsReadFromTheFrameHeader) {
  const std::string sof("\xFF\xC0\x00\x11\x08\x75\x30\x01\x40", 9);  // 320 wide, 30000 high
  const std::string app = std::string("\xFF\xE0\x00\x04", 4) + "ab";
  const std::string sos = std::string("\xFF\xDA\x00\x02", 4);
  const struct {
    std::string bytes;
    std::pair<int, int> size;
  } cases[] = {
      {"\xFF\xD8" + sof, {320, 30000}},
      {"\xFF\xD8" + app + "\xFF" + sof, {320, 30000}},  // a segment, then a fill byte
      {"\xFF\xD8" + sos + sof, {0, 0}},                 // image data first
      {"\xFF\xD8" + sof.substr(0, 6), {0, 0}},           // cut short
      {"\x89PNG" + sof, {0, 0}},
      {"\xFF\xD8" + std::string("\xFF\xE0\x00\x01", 4) + sof, {0, 0}},  // a length that is no length
  };
  for (const auto& c : cases)
    EXPECT_EQ(JpegFrameSize(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.size)
        << ::testing::PrintToString(c.bytes);
}

// A few kilobytes of Motion JPEG whose frames claim 30000 x 30000: the file
// is skipped with a note before a frame is decoded, and the run stays small
// (decoding one such frame takes over a gibibyte); the other episode is added.
TEST_F(AddTest, AVideoWhoseFramesClaimAHugeSizeIsSkippedBeforeDecoding) {
  if (!HasElement("jpegenc") || !HasElement("avimux")) GTEST_SKIP() << "no jpegenc or avimux";
  const fs::path src = Folder("Сад", {{"red.webm", "2.webm"}});
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "videotestsrc num-buffers=5 ! video/x-raw,width=16,height=16,framerate=10/1 ! jpegenc ! avimux ! "
      "filesink name=out", &error);
  ASSERT_TRUE(pipeline) << (error ? error->message : "");
  GstElement* out_file = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out_file, "location", (src / "1.avi").c_str(), nullptr);
  gst_object_unref(out_file);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_message_unref(gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  // Each frame's header: 16 x 16 becomes 30000 x 30000.
  std::string bytes = ReadBytes(src / "1.avi");
  const std::string header("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10", 9);
  int frames = 0;
  for (std::size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1), ++frames)
    bytes.replace(at + 5, 4, "\x75\x30\x75\x30");
  ASSERT_GT(frames, 0);
  WriteBytes(src / "1.avi", bytes);

  std::string output;
  fs::create_directories(Cat());
  const int raw = RunProgram(Cat(), TVSHELF_ADD_BINARY, {"--name", "Сад", src.string()}, 0, output);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) <= kAddFindings) << output;
  EXPECT_NE(output.find("пропущен «1.avi»: кадры 30000×30000 больше"), std::string::npos) << output;
  EXPECT_EQ(Read("Сад").titles.size(), 1u);
  rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "KiB at most of a child so far";
}

// Names of files and titles from the folder are shown, never obeyed: the
// terminal gets no escape sequence, bell or bidirectional override from
// them, in notes, in the plan and in errors alike.
TEST_F(AddTest, NamesAndTitlesReachTheTerminalEscaped) {
  const std::string hostile = "1 \x1b]2;pwned\x07\x1b[2J\x1b[31mкрасный";
  const fs::path src = Folder("Сад", {{"red.webm", hostile + ".webm"}, {"blue.webm", "2.webm"}});
  WriteBytes(src / "notes.doc", "not a video");
  fs::rename(src / "notes.doc", src / (hostile + ".doc"));
  WriteBytes(src / "tvshow.nfo", "<tvshow><title>Сад \u202Eмоп</title></tvshow>");
  auto Raw = [](const std::string& text) {
    return text.find_first_of("\x1b\x07") != std::string::npos || text.find("\u202E") != std::string::npos;
  };
  // The title is refused, as U+202E is not in Windows-1251; the error shows it.
  EXPECT_EQ(Add({src.string()}), kAddError);
  EXPECT_FALSE(Raw(out.str() + err.str())) << out.str() << err.str();
  EXPECT_NE(err.str().find("\\u202e"), std::string::npos) << err.str();
  for (const bool dry_run : {true, false}) {
    AddOptions o;
    o.name = "Сад";
    o.dry_run = dry_run;
    EXPECT_LE(Add({src.string()}, o), kAddFindings) << err.str();
    const std::string all = out.str() + err.str();
    EXPECT_FALSE(Raw(all)) << all;
    EXPECT_NE(all.find("\\x1b]2;pwned\\x07\\x1b[2J"), std::string::npos) << all;
  }
}

// Titles and descriptions with characters Windows-1251 lacks are written
// with the closest text it holds, one note per character and file; a UTF-16
// sidecar (Notepad's "Unicode") reads as its text.
TEST_F(AddTest, TextOutsideWindows1251IsReplacedWithNotes) {
  const fs::path src = Folder("Сад", {{"red.webm", "1 Ночь 中.webm"}, {"blue.webm", "2.webm"}});
  WriteBytes(src / "1 Ночь 中.txt", "Café, café − ещё 中 раз.");
  std::string utf16 = "\xFF\xFE";
  for (const char16_t c : std::u16string(u"Название: Утро\n\nТихо. 😀")) utf16 += {char(c & 0xFF), char(c >> 8)};
  WriteBytes(src / "2.txt", utf16);
  ASSERT_LE(Add({src.string()}), kAddFindings) << out.str() << err.str();
  EXPECT_EQ(out.str().find("в окне видно около"), std::string::npos) << out.str();
  const SeriesContent r = Read("Сад");
  EXPECT_EQ(r.titles, (std::vector<std::string>{W("1. Ночь ?"), W("2. Утро")}));
  EXPECT_EQ(r.descriptions, (std::vector<std::string>{W("Cafe, cafe - ещё ? раз."), W("Тихо. ?")}));
  const std::string notes = out.str();
  for (const std::string note : {"«中» (U+4E2D) заменён на «?»", "«é» (U+00E9) заменён на «e»",
                                 "«−» (U+2212) заменён на «-»", "«😀» (U+1F600) заменён на «?»"})
    EXPECT_NE(notes.find(note), std::string::npos) << note << "\n" << notes;
  // Once per character and file: "中" in the file name and in the sidecar.
  std::size_t count = 0;
  for (std::size_t at = notes.find("U+4E2D"); at != std::string::npos; at = notes.find("U+4E2D", at + 1)) ++count;
  EXPECT_EQ(count, 2u) << notes;
  EXPECT_EQ(notes.find("U+00E9", notes.find("U+00E9") + 1), std::string::npos) << notes;
}

// A series written is status 0 even when episodes lack descriptions: they
// are counted once, with how to add them; a description longer than the
// window shows is noted. A catalogue without the series the
// viewer starts with gets a note saying what the viewer will show.
TEST_F(AddTest, MissingDescriptionsAreCountedAndTheStartSeriesNoted) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}, {"blue.webm", "2.webm"}});
  // Longer than the window's six lines: written, with a note.
  std::string longer;
  for (int k = 0; k < 60; ++k) longer += "Слово слово. ";
  WriteBytes(src / "1.txt", longer);
  const std::string start = Cp1251ToUtf8(DefaultSeries);
  const struct {
    std::string list;
    bool note;
  } cases[] = {{"", true}, {W("[список фильмов]\r\nНазвание 0=") + DefaultSeries + "\r\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    fs::remove_all(Cat());
    if (!c.list.empty()) WriteBytes(Cat() / "film/список_фильмов.txt", c.list);
    EXPECT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
    EXPECT_NE(out.str().find("Без описания серий: 1 из 2"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("--update"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("description-missing"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("описание серии 1 «1.webm» длиной 779 знаков, а в окне видно около 480"),
              std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("«" + start + "», с которого программа начинает") != std::string::npos, c.note)
        << out.str();
  }
}

// --update adds the episodes a series lacks after those it has, and keeps
// what is there: a title and a description edited by hand, the stills and
// the poster.
TEST_F(AddTest, UpdateAddsNewEpisodesAndKeepsHandEdits) {
  const fs::path src = Folder("Сад", {{"red.webm", "1 Весна.webm"}, {"blue.webm", "2 Лето.webm"}});
  ASSERT_EQ(Add({src.string()}), kAddClean) << err.str();
  const fs::path file = Cat() / "film/Сад/Сад.txt";
  std::string bytes = ReadBytes(file);
  const std::string spring = W("1. Весна");
  bytes.replace(bytes.find(spring), spring.size(), W("1. Весна (правка)"));
  const std::string group = W("[описание]\r\n");
  bytes.insert(bytes.find(group) + group.size(), W("1=Написано вручную.\r\n"));
  WriteBytes(file, bytes);
  const std::string still1 = ReadBytes(Cat() / "film/Сад/Сад/1.jpg");
  const std::string poster = ReadBytes(Cat() / "film/Сад.png");
  const std::string list = ReadBytes(Cat() / "film/список_фильмов.txt");

  fs::copy_file(clips / "dark.webm", src / "3 Осень.webm");
  WriteBytes(src / "1 Весна.txt", "Не заменит правку.");
  WriteBytes(src / "2 Лето.txt", "Описание, которого не было.");
  AddOptions o;
  o.update = true;
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << out.str() << err.str();
  EXPECT_NE(out.str().find("серий 3, кадров 3"), std::string::npos) << out.str();
  const SeriesContent r = Read("Сад");
  EXPECT_EQ(r.titles, (std::vector<std::string>{W("1. Весна (правка)"), W("2. Лето"), W("3. Осень")}));
  EXPECT_EQ(r.descriptions.at(0), W("Написано вручную."));
  EXPECT_EQ(r.descriptions.at(1), W("Описание, которого не было."));
  EXPECT_EQ(r.addresses.at(2), W("file://" + src.string() + "/3%20Осень.webm"));
  EXPECT_EQ(ReadBytes(Cat() / "film/Сад/Сад/1.jpg"), still1);
  const auto third = DecodePictureBytes(ReadBytes(Cat() / "film/Сад/Сад/3.jpg"));
  ASSERT_TRUE(third);
  EXPECT_TRUE(ColourNear(*third, 96, 54, kGreen));
  EXPECT_EQ(ReadBytes(Cat() / "film/Сад.png"), poster);
  EXPECT_EQ(ReadBytes(Cat() / "film/список_фильмов.txt"), list);

  // Nothing new: nothing changes.
  const auto updated = Snapshot(Cat());
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << err.str();
  EXPECT_NE(out.str().find("Новых серий нет"), std::string::npos) << out.str();
  EXPECT_EQ(Snapshot(Cat()), updated);
}

// A transport stream, which the web view shows no page of its own for,
// plays in a player page beside the stills, named by the video so that
// --update knows it; its still is a whole picture, not what a decoder makes
// of the frames before a key frame. The WebM episode keeps its own address.
TEST_F(AddTest, TransportStreamsPlayInAPlayerPageWithWholeStills) {
  if (!fs::exists(clips / "red.ts")) GTEST_SKIP() << "no H.264 encoder or MPEG-TS elements";
  fs::create_directories(Cat());
  const fs::path src = Cat() / "Эфир";
  fs::create_directories(src);
  fs::copy_file(clips / "red.ts", src / "01 Запись.ts");
  fs::copy_file(clips / "blue.webm", src / "02 Лес.webm");
  // A name whose page's name would pass the 255 bytes a file name may have.
  std::string long_name = "03 ";
  for (int k = 0; k < 120; ++k) long_name += "Я";
  fs::copy_file(clips / "red.ts", src / (long_name + ".ts"));
  ASSERT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();

  const SeriesContent r = Read("Эфир");
  ASSERT_EQ(r.addresses.size(), 3u);
  EXPECT_TRUE(r.addresses[2].ends_with(".html")) << r.addresses[2];
  const std::string prefix = W("film/Эфир/Эфир/01%20Запись.ts.");
  ASSERT_TRUE(r.addresses[0].starts_with(prefix) && r.addresses[0].ends_with(".html")) << r.addresses[0];
  EXPECT_EQ(r.addresses[1], W("Эфир/02%20Лес.webm"));
  const std::string page_name = "01 Запись.ts." + r.addresses[0].substr(prefix.size());
  const std::string page = ReadBytes(Cat() / "film/Эфир/Эфир" / page_name);
  EXPECT_NE(page.find(W("<video src='../../../Эфир/01%20Запись.ts' width='480' height='280' autoplay controls>")),
            std::string::npos)
      << page;
  EXPECT_NE(out.str().find("страницей"), std::string::npos) << out.str();

  const auto still = DecodePictureBytes(ReadBytes(Cat() / "film/Эфир/Эфир/1.jpg"));
  ASSERT_TRUE(still);
  for (const auto& [x, y] : {std::pair{10, 10}, {96, 54}, {180, 100}}) EXPECT_TRUE(ColourNear(*still, x, y, kRed));

  AddOptions o;
  o.update = true;
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << err.str();
  EXPECT_NE(out.str().find("Новых серий нет"), std::string::npos) << out.str();
}

// Subtitles beside an episode, in Windows-1251 and in UTF-8 with a language
// in the name, are converted to WebVTT beside the episode's player page,
// which the series file names, with the Russian track on; picture
// subtitles and subtitles of no video are named, never as "no video".
// Subtitles put beside another episode later come in with --update, and
// what was written stays.
TEST_F(AddTest, SubtitlesGoOnTheEpisodesPlayerPage) {
  const fs::path src = Folder("Сад", {{"red.webm", "1 Весна.webm"}, {"blue.webm", "2 Лето.webm"}});
  WriteBytes(src / "1 Весна.srt", W("1\r\n00:00:01,000 --> 00:00:02,000\r\nЁлка\r\n"));
  WriteBytes(src / "1 Весна.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nFir\n");
  WriteBytes(src / "1 Весна.sup", "PG");
  WriteBytes(src / "Осень.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n");
  ASSERT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
  EXPECT_EQ(out.str().find("нет видео»"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("в файле нет видео"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("пропущены субтитры «1 Весна.sup»: субтитры-картинки"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("пропущены субтитры «Осень.srt»: рядом нет видео"), std::string::npos) << out.str();

  const fs::path stills = Cat() / "film/Сад/Сад";
  const SeriesContent r = Read("Сад");
  ASSERT_EQ(r.addresses.size(), 2u);
  const std::string prefix = W("film/Сад/Сад/1%20Весна.webm.");
  ASSERT_TRUE(r.addresses[0].starts_with(prefix) && r.addresses[0].ends_with(".html")) << r.addresses[0];
  EXPECT_EQ(r.addresses[1], W("file://" + src.string() + "/2%20Лето.webm"));
  const std::string tag = r.addresses[0].substr(prefix.size(), 8);
  const std::string stem = "1 Весна.webm." + tag;
  const std::string page = ReadBytes(stills / (stem + ".html"));
  EXPECT_NE(page.find(W("<video src='file://" + src.string() + "/1%20Весна.webm'")), std::string::npos) << page;
  EXPECT_NE(page.find(W("<track kind='subtitles' src='1%20Весна.webm." + tag +
                        ".1.en.vtt' srclang='en' label='Английский'><track kind='subtitles' src='1%20Весна.webm." +
                        tag + ".2.ru.vtt' srclang='ru' label='Русский' default>")),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("track[default]"), std::string::npos) << page;
  EXPECT_EQ(ReadBytes(stills / (stem + ".2.ru.vtt")), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nЁлка\n");
  EXPECT_EQ(ReadBytes(stills / (stem + ".1.en.vtt")), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nFir\n");

  // Later, Russian subtitles for episode 2, as an ASS file.
  WriteBytes(src / "2 Лето.rus.ass",
             "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8\\i1}Жара{\\i0}\n");
  const std::string first_page = page;
  AddOptions o;
  o.update = true;
  ASSERT_EQ(Add({src.string()}, o), kAddClean) << out.str() << err.str();
  EXPECT_NE(out.str().find("в субтитрах «2 Лето.rus.ass» убрано оформление"), std::string::npos) << out.str();
  const SeriesContent u = Read("Сад");
  ASSERT_EQ(u.addresses.size(), 2u);
  EXPECT_EQ(u.titles, r.titles);
  EXPECT_EQ(u.addresses[0], r.addresses[0]);
  const std::string prefix2 = W("film/Сад/Сад/2%20Лето.webm.");
  ASSERT_TRUE(u.addresses[1].starts_with(prefix2) && u.addresses[1].ends_with(".html")) << u.addresses[1];
  const std::string stem2 = "2 Лето.webm." + u.addresses[1].substr(prefix2.size(), 8);
  EXPECT_NE(ReadBytes(stills / (stem2 + ".html")).find("label='" + W("Русский") + "' default>"), std::string::npos);
  EXPECT_EQ(ReadBytes(stills / (stem2 + ".1.ru.vtt")), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<i>Жара</i>\n");
  EXPECT_EQ(ReadBytes(stills / (stem + ".html")), first_page);
  EXPECT_EQ(ReadBytes(stills / (stem + ".2.ru.vtt")), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nЁлка\n");

  // Nothing new since: nothing changes.
  const auto updated = Snapshot(Cat());
  EXPECT_EQ(Add({src.string()}, o), kAddClean) << err.str();
  EXPECT_NE(out.str().find("Новых серий нет"), std::string::npos) << out.str();
  EXPECT_EQ(Snapshot(Cat()), updated);

  // An episode named on its own brings the subtitles beside it.
  AddOptions alone;
  alone.name = "Одна";
  ASSERT_EQ(Add({(src / "2 Лето.webm").string()}, alone), kAddClean) << out.str() << err.str();
  ASSERT_EQ(Read("Одна").addresses.size(), 1u);
  EXPECT_TRUE(Read("Одна").addresses[0].ends_with(".html")) << Read("Одна").addresses[0];
  EXPECT_EQ(ReadBytes(Cat() / "film/Одна/Одна" / (stem2 + ".1.ru.vtt")),
            "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<i>Жара</i>\n");
}

// Plays a pipeline to its end; `feed` (when given) runs once it is playing.
::testing::AssertionResult RunToEnd(GstElement* pipeline, const std::function<void()>& feed = {}) {
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (feed) feed();
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool made = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  std::string why = msg ? "" : "no end within 60 s";
  if (msg && !made) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    why = e ? e->message : "?";
    if (e) g_error_free(e);
  }
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return made ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << why;
}

// Text subtitle streams inside Matroska files are read out like files beside
// them. S_TEXT/UTF8, as Matroska's muxer writes what the SubRip parser
// reads: its entities decoded and escaped again for WebVTT, Russian by its
// letters though the file marks it English (Matroska's default). ASS, whose
// lines Matroska keeps without their times: the times come from the
// blocks, the styles from the track's header.
TEST_F(AddTest, TextSubtitlesInsideAMatroskaFileAreReadOut) {
  if (!HasElement("subparse") || !HasElement("matroskamux") || !HasElement("parsebin") || !HasElement("appsrc"))
    GTEST_SKIP() << "no subparse, matroskamux, parsebin or appsrc";
  const fs::path src = Root() / "Встроенные";
  fs::create_directories(src);
  const std::string video =
      "videotestsrc num-buffers=50 ! video/x-raw,width=160,height=90,framerate=10/1 ! vp8enc deadline=1 ! m. ";
  WriteBytes(Root() / "s.srt", "1\n00:00:00,500 --> 00:00:02,000\nПривет & мир\n\n2\n00:00:02,500 --> 00:00:04,000\nВторая\n");
  GError* error = nullptr;
  GstElement* srt = gst_parse_launch(("matroskamux name=m ! filesink location=\"" + (src / "01 Начало.mkv").string() +
                                      "\" " + video + "filesrc location=\"" + (Root() / "s.srt").string() +
                                      "\" ! subparse ! m.").c_str(),
                                     &error);
  ASSERT_TRUE(srt) << (error ? error->message : "");
  ASSERT_TRUE(RunToEnd(srt));

  const std::string header =
      "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, Bold, Italic\n"
      "Style: Мысли,Arial,20,0,-1\nStyle: Default,Arial,20,0,0\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  std::string hex;
  for (const char c : header) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", unsigned(static_cast<unsigned char>(c)));
    hex += two;
  }
  // The caps in the description and the muxer's subtitle pad named: a pad
  // chosen by caps would be a video pad.
  GstElement* ass = gst_parse_launch(("matroskamux name=m ! filesink location=\"" + (src / "02 Конец.mkv").string() +
                                      "\" " + video + "appsrc name=ass format=time caps=\"application/x-ass,"
                                      "codec_data=(buffer)" + hex + "\" ! m.subtitle_%u").c_str(),
                                     &error);
  ASSERT_TRUE(ass) << (error ? error->message : "");
  GstElement* app = gst_bin_get_by_name(GST_BIN(ass), "ass");
  ASSERT_TRUE(RunToEnd(ass, [app] {
    const std::pair<GstClockTime, std::string> lines[] = {{GST_SECOND / 2, "0,0,Мысли,,0,0,0,,Тише"},
                                                          {GST_SECOND * 5 / 2, "1,0,Default,,0,0,0,,{\\pos(1,2)}Громко"}};
    for (const auto& [at, line] : lines) {
      GstBuffer* b = gst_buffer_new_memdup(line.data(), line.size());
      GST_BUFFER_PTS(b) = at;
      GST_BUFFER_DURATION(b) = GST_SECOND * 3 / 2;
      GstFlowReturn pushed;
      g_signal_emit_by_name(app, "push-buffer", b, &pushed);
      gst_buffer_unref(b);
    }
    GstFlowReturn ended;
    g_signal_emit_by_name(app, "end-of-stream", &ended);
    gst_object_unref(app);
  }));

  ASSERT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
  const SeriesContent r = Read("Встроенные");
  ASSERT_EQ(r.addresses.size(), 2u);
  std::map<std::string, std::string> files;  // name: bytes
  for (const auto& entry : fs::directory_iterator(Cat() / "film/Встроенные/Встроенные"))
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  const struct {
    std::string video, vtt;
  } episodes[] = {
      {"01 Начало.mkv",
       "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nПривет &amp; мир\n\n00:00:02.500 --> 00:00:04.000\nВторая\n"},
      {"02 Конец.mkv", "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\n<i>Тише</i>\n\n00:00:02.500 --> 00:00:04.000\nГромко\n"},
  };
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(episodes[k].video);
    ASSERT_TRUE(r.addresses[k].ends_with(".html")) << r.addresses[k];
    const std::string stem = episodes[k].video + "." + r.addresses[k].substr(r.addresses[k].size() - 13, 8);
    EXPECT_EQ(files[stem + ".1.ru.vtt"], episodes[k].vtt);
    EXPECT_NE(files[stem + ".html"].find("srclang='ru' label='" + W("Русский") + "' default>"), std::string::npos)
        << files[stem + ".html"];
  }
  EXPECT_NE(out.str().find("«01 Начало.mkv, дорожка субтитров 1»"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("в субтитрах «02 Конец.mkv, дорожка субтитров 1» убрано оформление"), std::string::npos)
      << out.str();
}

// Which videos the web view shows as pages of their own: by the name's
// extension and the content's container together.
TEST(PlayerPage, OnlyTypesTheWebViewShowsGoWithoutAPage) {
  const struct {
    const char* name;
    const char* container;
    bool shown;
  } cases[] = {
      {"a.webm", "video/webm", true},          {"a.MKV", "video/x-matroska", true},
      {"a.mkv", "video/webm", true},           {"a.mp4", "video/quicktime", true},
      {"a.avi", "video/x-msvideo", true},      {"a.ogv", "video/ogg", true},
      {"a.ts", "video/mpegts", false},         {"a.m2ts", "video/mpegts", false},
      {"a.wmv", "video/x-ms-asf", false},      {"a.mkv", "video/mpegts", false},
      {"a.ts", "video/x-matroska", false},     {"a", "video/webm", true},
      {"a", "video/mpegts", false},            {"a.mp4.part", "video/quicktime", false},
      {".mp4", "video/quicktime", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownAsOwnPage(c.name, c.container), c.shown) << c.name << " " << c.container;
}

TEST(PlayerPage, TheAddressCannotLeaveItsAttribute) {
  const std::string page = PlayerPageHtml({"a'b\"c<d>&e.ts", {}});
  EXPECT_NE(page.find("src='a&#39;b&quot;c&lt;d&gt;&amp;e.ts'"), std::string::npos) << page;
}

// Status 1 is kept for what stops the viewer showing the series: here a
// still broken by hand since the series was added, found when an update
// checks the series again. The update itself is still written.
TEST_F(AddTest, AFindingTheViewerCannotShowGivesStatusOne) {
  const fs::path src = Folder("Пруд", {{"red.webm", "1 Утро.webm"}});
  ASSERT_EQ(Add({src.string()}), kAddClean) << err.str();
  WriteBytes(Cat() / "film/Пруд/Пруд/1.jpg", "not a picture at all");
  fs::copy_file(clips / "dark.webm", src / "2 Вечер.webm");
  AddOptions o;
  o.update = true;
  EXPECT_EQ(Add({src.string()}, o), kAddFindings) << out.str() << err.str();
  EXPECT_NE(out.str().find("1.jpg"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Проверка: найдено проблем: 1."), std::string::npos) << out.str();
  EXPECT_EQ(Read("Пруд").titles.size(), 2u);
}

// A PNG of one colour, width x height.
std::string SolidPng(int width, int height, Rgb c) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s, [](void* out, const unsigned char* data, unsigned n) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// What a user already keeps beside the episodes is used: tvshow.nfo names
// the series, an episode's .nfo comes before its sidecar and its file name,
// "-thumb" pictures are stills, a portrait poster.png is the poster, fitted
// whole; a sidecar named after the whole file name ("x.webm.txt") counts.
TEST_F(AddTest, ArtworkAndNfoFilesBesideTheEpisodesAreUsed) {
  const fs::path src = Folder("папка", {{"red.webm", "Show.S01E01.webm"}, {"blue.webm", "Show.S01E02.webm"},
                                        {"blue.webm", "Show.S01E03.webm"}});
  WriteBytes(src / "tvshow.nfo", "<?xml version=\"1.0\"?>\n<tvshow>\n  <title>Маяк</title>\n</tvshow>\n");
  WriteBytes(src / "Show.S01E01.nfo",
             "<episodedetails><title>Свет &amp; тень</title><plot>Сюжет\n  из NFO.</plot></episodedetails>");
  WriteBytes(src / "Show.S01E01.txt", "Название: Из текста\n\nТекст.");
  WriteBytes(src / "Show.S01E02-thumb.png", SolidPng(320, 180, kGreen));
  WriteBytes(src / "Show.S01E03.webm.txt", "Третья.");
  WriteBytes(src / "poster.png", SolidPng(200, 300, kRed));

  EXPECT_EQ(Add({src.string()}), kAddClean) << out.str() << err.str();
  for (const char* unwanted : {"poster.png", ".nfo", "thumb"})
    EXPECT_EQ(out.str().find(unwanted), std::string::npos) << unwanted << "\n" << out.str();
  const SeriesContent r = Read("Маяк");
  ASSERT_EQ(r.titles.size(), 3u);
  EXPECT_EQ(r.titles[0], W("1. Свет & тень"));
  EXPECT_EQ(r.descriptions, (std::vector<std::string>{W("Сюжет из NFO."), "", W("Третья.")}));
  const auto still = DecodePictureBytes(ReadBytes(Cat() / "film/Маяк/Маяк/2.jpg"));
  ASSERT_TRUE(still);
  EXPECT_TRUE(ColourNear(*still, 96, 54, kGreen));
  const auto poster = DecodePictureBytes(ReadBytes(Cat() / "film/Маяк.png"));
  ASSERT_TRUE(poster);
  EXPECT_TRUE(ColourNear(*poster, 240, 140, kRed));
  EXPECT_TRUE(ColourNear(*poster, 20, 140, {10, 10, 10}));  // beside it: the background
  EXPECT_TRUE(ColourNear(*poster, 240, 5, kRed));           // whole: top to bottom
}

// The default series name: the folder's, cleaned of release tags; a season
// folder makes "<show> сезон N", one series a season, whether the folder or
// its files are named.
TEST_F(AddTest, DefaultNamesAreCleanedAndSeasonsNamed) {
  const fs::path release = Folder("Show.Name.S02.720p.WEB-DL.x264-GRP", {{"red.webm", "Show.Name.S02E01.webm"}});
  const fs::path season = Folder("Маяк/Сезон 1", {{"red.webm", "01.webm"}, {"blue.webm", "02.webm"}});
  const struct {
    std::vector<std::string> sources;
    std::string name;
  } cases[] = {
      {{release.string()}, "Show Name сезон 2"},
      {{season.string()}, "Маяк сезон 1"},
      {{(season / "01.webm").string(), (season / "02.webm").string()}, "Маяк сезон 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Cat());
    EXPECT_EQ(Add(c.sources), kAddClean) << out.str() << err.str();
    EXPECT_FALSE(Read(c.name).titles.empty()) << out.str();
  }
}

// Folders and files get what the umask leaves, as every other program's do,
// so that a catalogue shared by a group is readable (and writable) by it.
TEST_F(AddTest, ModesFollowTheUmask) {
  const fs::path src = Folder("Сад", {{"red.webm", "1.webm"}});
  for (const auto& [mask, folder, file] : {std::tuple{0022, 0755, 0644}, {0002, 0775, 0664}, {0077, 0700, 0600}}) {
    SCOPED_TRACE(mask);
    fs::remove_all(Cat());
    const mode_t old = ::umask(mode_t(mask));
    const int status = Add({src.string()});
    ::umask(old);
    ASSERT_LE(status, kAddFindings) << err.str();
    for (const auto& e : fs::recursive_directory_iterator(Cat() / "film")) {
      struct stat st {};
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      EXPECT_EQ(int(st.st_mode & 07777), e.is_directory() ? folder : file) << e.path();
    }
  }
}

// What a download in progress leaves. A file whose start decodes and whose
// rest is zeros gets a still of its first frame (no seek finds a frame in
// it). A file that ends before its first frame is named as such, at once,
// and is not an episode.
TEST_F(AddTest, PartialAndCutShortFiles) {
  if (!fs::exists(clips / "fine.mp4")) GTEST_SKIP() << "no H.264 encoder";
  const fs::path src = Folder("Закачки", {{"fine.mp4", "1 Начало.mp4"}, {"fine.webm", "2 Обрыв.webm"},
                                          {"blue.webm", "3 Конец.webm"}});
  // Its index first, as a download in progress has it, and zeros after the
  // first fifth.
  std::string bytes = ReadBytes(src / "1 Начало.mp4");
  std::fill(bytes.begin() + std::ptrdiff_t(bytes.size() / 5), bytes.end(), '\0');
  WriteBytes(src / "1 Начало.mp4", bytes);
  const std::string cut = ReadBytes(src / "2 Обрыв.webm");
  ASSERT_GT(cut.size(), 3000u);
  WriteBytes(src / "2 Обрыв.webm", cut.substr(0, 3000));

  // Each is done with well within 5 s even under the sanitizers, where a
  // wait for the frame's time limit takes 10.
  MediaReader reader;
  for (const char* file : {"1 Начало.mp4", "2 Обрыв.webm"}) {
    SCOPED_TRACE(file);
    const std::string path = (src / file).string();
    std::string why;
    bool cut_short = false;
    const auto began = std::chrono::steady_clock::now();
    const auto frame = reader.Grab(path, reader.Discover(path), 640, 360, why, nullptr, &cut_short);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(bool(frame), !cut_short) << why;
    EXPECT_EQ(cut_short, std::string(file) == "2 Обрыв.webm");
  }

  ASSERT_LE(Add({src.string()}), kAddFindings) << out.str() << err.str();
  EXPECT_NE(out.str().find("«2 Обрыв.webm»: файл обрывается раньше первого кадра"), std::string::npos) << out.str();
  EXPECT_EQ(Read("Закачки").titles, (std::vector<std::string>{W("1. Начало"), W("2. Конец")}));
  EXPECT_TRUE(DecodePictureBytes(ReadBytes(Cat() / "film/Закачки/Закачки/1.jpg")));
  const auto last = DecodePictureBytes(ReadBytes(Cat() / "film/Закачки/Закачки/2.jpg"));
  ASSERT_TRUE(last);
  EXPECT_TRUE(ColourNear(*last, 96, 54, kBlue));
  EXPECT_FALSE(fs::exists(Cat() / "film/Закачки/Закачки/3.jpg"));
}

// One axis of an area-averaging downscale: for each target pixel, the
// source pixels it covers with the share of each.
std::vector<std::vector<std::pair<int, double>>> AreaWeights(int from, int to) {
  std::vector<std::vector<std::pair<int, double>>> w(static_cast<std::size_t>(to));
  const double step = double(from) / to;
  for (int t = 0; t < to; ++t) {
    const double a = t * step, b = (t + 1) * step;
    for (int s = int(a); s < from && s < b; ++s) {
      const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
      if (cover > 0) w[std::size_t(t)].push_back({s, cover / step});
    }
  }
  return w;
}

// The frame scaled to width x height by averaging every pixel each target
// pixel covers: the clean reference a still is measured against.
Frame AreaDownscale(const Frame& f, int width, int height) {
  const auto wx = AreaWeights(f.width, width), wy = AreaWeights(f.height, height);
  Frame out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (const auto& [sy, ay] : wy[std::size_t(y)])
          for (const auto& [sx, ax] : wx[std::size_t(x)])
            sum += ay * ax * f.rgb[(std::size_t(sy) * f.width + sx) * 3 + c];
        out.rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(std::clamp(std::lround(sum), 0L, 255L));
      }
  return out;
}

// Peak signal-to-noise ratio of a decoded picture against a frame of the
// same size, over all three channels, in dB.
double Psnr(const Picture& p, const Frame& f) {
  double squares = 0;
  for (std::size_t i = 0; i < std::size_t(f.width) * f.height; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = double(p.rgba[i * 4 + c]) - f.rgb[i * 3 + c];
      squares += d * d;
    }
  const double mse = squares / (double(f.width) * f.height * 3);
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// Every still, the first episode's and the others', is the decoded frame
// scaled down with a filter that weighs every pixel it covers: next to an
// area-averaged downscale of the same frame it stays above 32 dB (JPEG
// costs a little; 37 dB here). A scaler that reads two pixels per target pixel out of
// more than three garbles these rings and diagonals to under 27 dB.
TEST_F(AddTest, StillsAreCleanDownscalesOfTheWholeFrame) {
  const fs::path src = Folder("Кольца", {{"fine.webm", "1.webm"}, {"fine.webm", "2.webm"}});
  ASSERT_LE(Add({src.string()}), kAddFindings) << err.str();
  MediaReader reader;
  const std::string path = (src / "2.webm").string();
  const VideoInfo info = reader.Discover(path);
  std::string why;
  const auto frame = reader.Grab(path, info, 640, 360, why);
  ASSERT_TRUE(frame) << why;
  const Frame clean = AreaDownscale(*frame, 192, 108);
  for (const char* still : {"1.jpg", "2.jpg"}) {
    const auto picture = DecodePictureBytes(ReadBytes(Cat() / "film/Кольца/Кольца" / still));
    ASSERT_TRUE(picture && picture->width == 192 && picture->height == 108) << still;
    EXPECT_GE(Psnr(*picture, clean), 32.0) << still;
  }
}

TEST(AddCommand, OptionsAndExitStatus) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"--help", 0}, {"--version", 0}, {"", 2}, {"--bogus x", 2}, {"--name", 2}, {"--episodes 0-3 x", 2},
      {"--catalogue /nonexistent/catalogue /nonexistent/source", 2}, {"--update --replace x", 2},
      {"--name=X --episodes=2- --help", 0}, {"--replace=yes x", 2}, {"--jobs 0 x", 2}, {"--jobs=65 x", 2},
      {"--jobs=2 --help", 0},
  };
  // Under the sanitizers the program gets this test's suppressions, as in
  // RunProgram: GStreamer's start-up drops GLib's first quark table.
  const fs::path suppressions = fs::temp_directory_path() / ("tvshelf-lsan-" + std::to_string(::getpid()));
  WriteBytes(suppressions, __lsan_default_suppressions());
  for (const auto& [args, status] : cases) {
    const std::string command = "env ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" +
                                suppressions.string() + " " + TVSHELF_ADD_BINARY + " " + args + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << args;
    EXPECT_EQ(WEXITSTATUS(raw), status) << args;
  }
  fs::remove(suppressions);
}

// Under a Russian locale the system's error texts are Russian too, like the
// rest of the message.
TEST(AddCommand, SystemErrorsFollowTheLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool russian = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
  std::setlocale(LC_ALL, previous.c_str());
  if (!russian) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
  const fs::path log = fs::temp_directory_path() / ("tvshelf-add-locale-" + std::to_string(::getpid()));
  const std::string command = "LC_ALL=ru_RU.UTF-8 " + std::string(TVSHELF_ADD_BINARY) +
                              " --name X --poster /nonexistent/poster.png " + log.parent_path().string() + " >" +
                              log.string() + " 2>&1";
  std::system(command.c_str());
  const std::string output = ReadBytes(log);
  fs::remove(log);
  EXPECT_NE(output.find("Нет такого файла или каталога"), std::string::npos) << output;
}

// Episodes looked at and read several at once give the catalogue, byte for
// byte, and the report that reading them one at a time gives: a file that is
// no video, a black stretch skipped, a file cut short and dropped, a
// thumbnail beside an episode, a first episode whose frame makes the poster.
TEST_F(AddTest, FramesReadAtOnceAreThoseReadOneAtATime) {
  const fs::path src = Folder("Сразу", {{"red.webm", "01.webm"},
                                        {"dark.webm", "02.webm"},
                                        {"fine.webm", "03.webm"},
                                        {"blue.webm", "04.webm"},
                                        {"red.webm", "06.webm"}});
  WriteBytes(src / "05.webm", ReadBytes(src / "01.webm").substr(0, 500));
  WriteBytes(src / "07.webm", "no video at all");
  WriteBytes(src / "04-thumb.png", SolidPng(320, 180, kGreen));
  std::map<int, std::map<std::string, std::string>> files;
  std::map<int, std::string> said;
  for (const int jobs : {1, 4}) {
    const fs::path cat = Root() / ("cat" + std::to_string(jobs));
    fs::create_directories(cat);
    AddOptions o;
    o.catalogue = cat.string();
    o.sources = {src.string()};
    o.jobs = jobs;
    out.str("");
    err.str("");
    ASSERT_EQ(RunAdd(o, out, err), kAddClean) << out.str() << err.str();
    said[jobs] = out.str();
    for (const auto& entry : fs::recursive_directory_iterator(cat))
      if (entry.is_regular_file()) files[jobs][fs::relative(entry.path(), cat).string()] = ReadBytes(entry.path());
  }
  EXPECT_EQ(said[1], said[4]);
  EXPECT_NE(said[1].find("«07.webm»"), std::string::npos) << said[1];
  ASSERT_EQ(files[1].size(), files[4].size());
  EXPECT_GE(files[1].size(), 8u);  // the list, the series file, the poster, five stills
  for (const auto& [name, bytes] : files[1]) EXPECT_TRUE(files[4][name] == bytes) << name << " differs";
}

}  // namespace
