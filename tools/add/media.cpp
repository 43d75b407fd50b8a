#include "media.h"

#include "platform/picture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <chrono>
#include <cstring>

namespace {

// How long a file may take to be recognised, and to deliver one frame.
constexpr GstClockTime kDiscoverTimeout = 10 * GST_SECOND;
constexpr auto kFrameTimeout = std::chrono::seconds(10);

// Owners of GStreamer references.
template <typename T>
struct GObjectDeleter {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct CapsDeleter {
  void operator()(GstCaps* c) const { gst_caps_unref(c); }
};
struct MessageDeleter {
  void operator()(GstMessage* m) const { gst_message_unref(m); }
};
struct SampleDeleter {
  void operator()(GstSample* s) const { gst_sample_unref(s); }
};
struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct StreamListDeleter {
  void operator()(GList* l) const { gst_discoverer_stream_info_list_free(l); }
};

using CapsPtr = std::unique_ptr<GstCaps, CapsDeleter>;
using MessagePtr = std::unique_ptr<GstMessage, MessageDeleter>;
using SamplePtr = std::unique_ptr<GstSample, SampleDeleter>;
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
using CharPtr = std::unique_ptr<char, GFreeDeleter>;
using StreamListPtr = std::unique_ptr<GList, StreamListDeleter>;

// A pipeline that is set to NULL before it is released.
struct PipelineDeleter {
  void operator()(GstElement* e) const {
    gst_element_set_state(e, GST_STATE_NULL);
    gst_object_unref(e);
  }
};
using PipelinePtr = std::unique_ptr<GstElement, PipelineDeleter>;

std::string Uri(const std::string& path) {
  GError* error = nullptr;
  const CharPtr uri(gst_filename_to_uri(path.c_str(), &error));
  if (error) g_error_free(error);
  return uri ? std::string(uri.get()) : std::string();
}

// Links the decoder's first raw video pad to the first element of the chain;
// other pads stay unlinked.
void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* first = static_cast<GstElement*>(data);
  const GObjectPtr<GstPad> sink(gst_element_get_static_pad(first, "sink"));
  if (gst_pad_is_linked(sink.get())) return;
  const CapsPtr caps(gst_pad_get_current_caps(pad));
  if (!caps || gst_caps_is_empty(caps.get())) return;
  const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
  if (g_str_has_prefix(name, "video/x-raw")) gst_pad_link(pad, sink.get());
}

// A decoder that starts between key frames (a transport stream read from
// any point, a seek that lands after the key frame it asked for) has no
// picture to build on: libav's decoders then by default still hand out
// frames, grey and green smears of what is missing. Told not to, they wait
// for the next key frame, whose picture is whole.
void NoCorruptFrames(GstBin*, GstBin*, GstElement* element, gpointer) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "output-corrupt"))
    g_object_set(element, "output-corrupt", FALSE, nullptr);
}

// Set by the decoder when it has read the whole file: a preroll still
// missing then will never come (a file cut short before its first frame).
void OnDrained(GstElement*, gpointer data) { static_cast<std::atomic<bool>*>(data)->store(true); }

// Waits for the pipeline to finish prerolling: true on ASYNC_DONE, false on
// an error (its message in `why`), the time limit, the file drained or `stop`.
bool WaitPreroll(GstElement* pipeline, std::string& why, const volatile bool* stop,
                 const std::atomic<bool>* drained = nullptr) {
  const GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  const auto deadline = std::chrono::steady_clock::now() + kFrameTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (stop && *stop) {
      why = "прервано";
      return false;
    }
    const MessagePtr msg(gst_bus_timed_pop_filtered(
        bus.get(), 100 * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
    if (!msg) {
      if (drained && drained->load()) {
        why = "файл обрывается раньше первого кадра";
        return false;
      }
      continue;
    }
    switch (GST_MESSAGE_TYPE(msg.get())) {
      case GST_MESSAGE_ASYNC_DONE: return true;
      case GST_MESSAGE_EOS: why = "видео кончилось раньше кадра"; return false;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(msg.get(), &error, nullptr);
        const ErrorPtr owner(error);
        why = std::string("ошибка декодера: ") + (error ? error->message : "?");
        return false;
      }
      default: break;
    }
  }
  why = "кадр не получен за " + std::to_string(kFrameTimeout.count()) + " с";
  return false;
}

// The prerolled frame of the sink, copied without row padding.
std::optional<Frame> TakeFrame(GstElement* sink) {
  const SamplePtr sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), GST_SECOND));
  if (!sample) return std::nullopt;
  GstVideoInfo vinfo;
  if (!gst_video_info_from_caps(&vinfo, gst_sample_get_caps(sample.get()))) return std::nullopt;
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  GstVideoFrame vframe;
  if (!buffer || !gst_video_frame_map(&vframe, &vinfo, buffer, GST_MAP_READ)) return std::nullopt;
  Frame frame;
  frame.width = GST_VIDEO_INFO_WIDTH(&vinfo);
  frame.height = GST_VIDEO_INFO_HEIGHT(&vinfo);
  frame.rgb.resize(std::size_t(frame.width) * std::size_t(frame.height) * 3);
  const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vframe, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&vframe, 0);
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(frame.rgb.data() + std::size_t(y) * frame.width * 3, src + std::size_t(y) * stride,
                std::size_t(frame.width) * 3);
  gst_video_frame_unmap(&vframe);
  return frame;
}

// The frame size of the first frame a decoding bin refused, from its
// streaming threads; 0 x 0 while none.
struct FrameGuard {
  std::atomic<int> width{0}, height{0};

  void Reset() { width = height = 0; }
  bool Tripped() const { return width > 0 || height > 0; }
  // Whether frames of this size are refused; they are then the ones named.
  bool Refuses(int w, int h) {
    if (w <= kMaxPictureSide && h <= kMaxPictureSide && std::uint64_t(w) * std::uint64_t(h) * 3 <= kMaxPictureBytes)
      return false;
    width = w;
    height = h;
    return true;
  }
  std::string Why() const {
    return "кадры " + std::to_string(width) + "×" + std::to_string(height) +
           " больше, чем программа декодирует (не больше " + std::to_string(kMaxPictureSide) + " точек по стороне и " +
           std::to_string(kMaxPictureBytes >> 20) + " МиБ на кадр)";
  }
};

// Caps of a coded stream carry its frame size, from its container or its
// parser, before a decoder is chosen: a stream whose frames are too large
// gets none, and so nothing allocates one of its frames.
gboolean OnAutoplugContinue(GstElement*, GstPad*, GstCaps* caps, gpointer data) {
  auto* guard = static_cast<FrameGuard*>(data);
  for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    int width = 0, height = 0;
    if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) &&
        guard->Refuses(width, height))
      return FALSE;
  }
  return TRUE;
}

// JPEG frames (Motion JPEG) have no parser that is plugged by itself, so their
// caps give only what the container claims: the size each frame's own header
// gives is read before the decoder sees it. A frame too large is dropped and
// the stream ends with an error, before the decoder allocates anything.
GstPadProbeReturn OnDecoderInput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* guard = static_cast<FrameGuard*>(data);
  const CapsPtr caps(gst_pad_get_current_caps(pad));
  if (!caps || gst_caps_is_empty(caps.get()) ||
      std::strcmp(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "image/jpeg") != 0)
    return GST_PAD_PROBE_OK;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  const auto [width, height] = JpegFrameSize(map.data, map.size);
  gst_buffer_unmap(buffer, &map);
  if (!guard->Refuses(width, height)) return GST_PAD_PROBE_OK;
  if (GstElement* decoder = gst_pad_get_parent_element(pad)) {
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, guard->Why().c_str());
    gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, nullptr));
    g_error_free(error);
    gst_object_unref(decoder);
  }
  return GST_PAD_PROBE_DROP;
}

// Every decoder plugged into a decoding bin has its input looked at.
void GuardDecoderInput(GstBin*, GstBin*, GstElement* element, gpointer data) {
  GstElementFactory* factory = gst_element_get_factory(element);
  const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  if (!klass || !std::strstr(klass, "Decoder")) return;
  if (const GObjectPtr<GstPad> sink(gst_element_get_static_pad(element, "sink")); sink)
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_BUFFER, OnDecoderInput, data, nullptr);
}

// Bounds the frames a decoding bin (uridecodebin) will decode.
void GuardFrames(GstElement* bin, FrameGuard* guard) {
  g_signal_connect(bin, "autoplug-continue", G_CALLBACK(OnAutoplugContinue), guard);
  g_signal_connect(bin, "deep-element-added", G_CALLBACK(GuardDecoderInput), guard);
}

// The discoverer's decoding bin is the parent of each source it sets up; it
// may be the same bin for every file, guarded once.
void OnSourceSetup(GstDiscoverer*, GstElement* source, gpointer data) {
  GstObject* parent = gst_object_get_parent(GST_OBJECT(source));
  if (!parent) return;
  if (g_signal_lookup("autoplug-continue", G_OBJECT_TYPE(parent)) != 0 &&
      g_signal_handler_find(parent, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(OnAutoplugContinue),
                            nullptr) == 0)
    GuardFrames(GST_ELEMENT(parent), static_cast<FrameGuard*>(data));
  gst_object_unref(parent);
}

// Subtitle streams whose text can be read out: plain text (as Matroska's
// S_TEXT/UTF8 and MP4's timed text come out of their demultiplexers) and ASS
// or SSA.
bool IsTextSubtitle(const std::string& caps) {
  return caps == "text/x-raw" || caps == "application/x-ass" || caps == "application/x-ssa";
}

}  // namespace

std::pair<int, int> JpegFrameSize(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {0, 0};
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return {0, 0};
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
    // Start of frame: every kind but the Huffman (C4), arithmetic (CC) tables
    // and the reserved C8.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > size) return {0, 0};
      return {int(data[at + 7]) << 8 | data[at + 8], int(data[at + 5]) << 8 | data[at + 6]};
    }
    if (marker == 0xDA || length < 2) return {0, 0};  // the image data: no frame header before it
    at += 2 + length;
  }
  return {0, 0};
}

struct MediaReader::Impl {
  GObjectPtr<GstDiscoverer> discoverer;
  FrameGuard guard;
};

MediaReader::MediaReader() : impl_(std::make_unique<Impl>()) {
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  impl_->discoverer.reset(gst_discoverer_new(kDiscoverTimeout, &error));
  if (error) g_error_free(error);
  if (impl_->discoverer)
    g_signal_connect(impl_->discoverer.get(), "source-setup", G_CALLBACK(OnSourceSetup), &impl_->guard);
}

MediaReader::~MediaReader() = default;

VideoInfo MediaReader::Discover(const std::string& path) {
  VideoInfo info;
  const std::string uri = Uri(path);
  if (uri.empty() || !impl_->discoverer) {
    info.why_not = "не удаётся открыть";
    return info;
  }
  GError* error = nullptr;
  impl_->guard.Reset();
  const GObjectPtr<GstDiscovererInfo> result(
      gst_discoverer_discover_uri(impl_->discoverer.get(), uri.c_str(), &error));
  const ErrorPtr error_owner(error);
  if (impl_->guard.Tripped()) {
    info.why_not = impl_->guard.Why();
    return info;
  }
  if (!result) {
    info.why_not = "не видео";
    return info;
  }
  switch (gst_discoverer_info_get_result(result.get())) {
    case GST_DISCOVERER_OK: break;
    case GST_DISCOVERER_MISSING_PLUGINS: info.why_not = "нет декодера для этого формата"; return info;
    case GST_DISCOVERER_TIMEOUT: info.why_not = "не распознан за отведённое время"; return info;
    default: info.why_not = "не видео"; return info;
  }
  const StreamListPtr streams(gst_discoverer_info_get_video_streams(result.get()));
  bool picture = false;
  for (GList* l = streams.get(); l; l = l->next) {
    auto* video = GST_DISCOVERER_VIDEO_INFO(l->data);
    if (gst_discoverer_video_info_is_image(video)) {
      picture = true;
      continue;
    }
    info.is_video = true;
    info.width = int(gst_discoverer_video_info_get_width(video));
    info.height = int(gst_discoverer_video_info_get_height(video));
    const unsigned par_n = gst_discoverer_video_info_get_par_num(video);
    const unsigned par_d = gst_discoverer_video_info_get_par_denom(video);
    if (info.width > 0 && info.height > 0)
      info.aspect = double(info.width) * (par_n ? par_n : 1) / (double(info.height) * (par_d ? par_d : 1));
    break;
  }
  if (!info.is_video) {
    info.why_not = picture ? "картинка, а не видео" : "в файле нет видео";
    return info;
  }
  if (const GObjectPtr<GstDiscovererStreamInfo> top{gst_discoverer_info_get_stream_info(result.get())}) {
    const CapsPtr caps(gst_discoverer_stream_info_get_caps(top.get()));
    if (caps && !gst_caps_is_empty(caps.get()) && !gst_caps_is_any(caps.get()))
      info.container = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
  }
  const StreamListPtr subtitles(gst_discoverer_info_get_subtitle_streams(result.get()));
  for (GList* l = subtitles.get(); l; l = l->next) {
    auto* stream = GST_DISCOVERER_STREAM_INFO(l->data);
    StreamSubtitle sub;
    if (const CapsPtr caps{gst_discoverer_stream_info_get_caps(stream)}; caps && !gst_caps_is_empty(caps.get()) &&
                                                                          !gst_caps_is_any(caps.get()))
      sub.caps = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    if (const gchar* language = gst_discoverer_subtitle_info_get_language(GST_DISCOVERER_SUBTITLE_INFO(stream)))
      sub.language = language;
    sub.text = IsTextSubtitle(sub.caps);
    info.subtitles.push_back(std::move(sub));
  }
  const GstClockTime duration = gst_discoverer_info_get_duration(result.get());
  info.duration_ns = GST_CLOCK_TIME_IS_VALID(duration) && duration > 0 ? std::int64_t(duration) : -1;
  return info;
}

namespace {

// A paused pipeline that decodes a file's video to RGB frames of one size.
struct StillPipeline {
  PipelinePtr pipeline;
  GstElement* sink = nullptr;          // owned by the pipeline
  std::atomic<bool> drained{false};    // the decoder has read the whole file
};

// Builds the pipeline for `uri` and starts it prerolling; false, with the
// reason in `why`, when the elements are missing.
bool BuildPipeline(StillPipeline& p, const std::string& uri, int width, int height, FrameGuard& guard,
                   std::string& why) {
  p.pipeline.reset(gst_pipeline_new("still"));
  GstElement* decode = gst_element_factory_make("uridecodebin", nullptr);
  GstElement* scale = gst_element_factory_make("videoscale", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!decode || !scale || !convert || !filter || !sink) {
    for (GstElement* e : {decode, scale, convert, filter, sink})
      if (e) gst_object_unref(e);
    why = "нет нужных модулей GStreamer (base)";
    return false;
  }
  gst_bin_add_many(GST_BIN(p.pipeline.get()), decode, scale, convert, filter, sink, nullptr);
  {
    // Only video is decoded: other streams are not exposed.
    const CapsPtr raw_video(gst_caps_from_string("video/x-raw(ANY)"));
    g_object_set(decode, "uri", uri.c_str(), "caps", raw_video.get(), "expose-all-streams", FALSE, nullptr);
    const CapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, width,
                                           "height", G_TYPE_INT, height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                           nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
  }
  g_object_set(scale, "add-borders", FALSE, nullptr);
  g_object_set(sink, "sync", FALSE, "max-buffers", 1u, nullptr);
  if (!gst_element_link_many(scale, convert, filter, sink, nullptr)) {
    why = "не удаётся собрать конвейер GStreamer";
    return false;
  }
  g_signal_connect(decode, "pad-added", G_CALLBACK(OnPadAdded), scale);
  GuardFrames(decode, &guard);
  g_signal_connect(decode, "drained", G_CALLBACK(OnDrained), &p.drained);
  g_signal_connect(p.pipeline.get(), "deep-element-added", G_CALLBACK(NoCorruptFrames), nullptr);
  p.sink = sink;
  return true;
}

// Seeks to the key frame nearest to each position in turn and takes the
// first frame that is not black; when all are black, the brightest. Empty
// when no seek yields a frame, or when `stop` turns true (with `why` set).
std::optional<Frame> SeekFrames(StillPipeline& p, std::int64_t duration, std::string& why,
                                const volatile bool* stop) {
  std::optional<Frame> best;
  double best_brightness = -1;
  for (const auto& [num, den] : {std::pair{1, 3}, {1, 2}, {2, 3}, {1, 5}}) {
    const gint64 position = duration / den * num;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST);
    p.drained = false;
    if (!gst_element_seek_simple(p.pipeline.get(), GST_FORMAT_TIME, flags, position)) continue;
    std::string seek_why;
    if (!WaitPreroll(p.pipeline.get(), seek_why, stop, &p.drained)) {
      if (stop && *stop) why = seek_why;
      // The file gave no frame where it was sought (zeros, an error): the
      // next seeks will not do better.
      break;
    }
    auto frame = TakeFrame(p.sink);
    if (!frame) continue;
    if (!IsBlackFrame(*frame)) return frame;
    const double brightness = MeanBrightness(*frame);
    if (brightness > best_brightness) {
      best_brightness = brightness;
      best = std::move(frame);
    }
  }
  return best;
}

}  // namespace

namespace {

constexpr std::size_t kMaxStreamSubtitleBytes = std::size_t(64) << 20;
constexpr auto kSubtitleReadTimeout = std::chrono::seconds(120);

// One text subtitle stream as its buffers arrive.
struct TextStream {
  enum Kind { Markup, Plain, Ass } kind = Plain;
  std::string header;    // ASS: the codec data (script info and styles)
  std::string language;  // from the stream's tags
  std::string events;    // SubRip blocks or ASS Dialogue lines, as they come
  int count = 0;
};

// What the streaming threads gather, under a lock.
struct TextStreams {
  std::mutex lock;
  std::vector<std::unique_ptr<TextStream>> streams;
  std::size_t bytes = 0;
  bool full = false;
};

// A text stream and where it is kept, for the probe of its pad.
struct StreamProbe {
  TextStreams* all;
  TextStream* stream;
};

// "H:MM:SS.mmm" for a time in nanoseconds.
std::string SubtitleTime(GstClockTime t) {
  const std::uint64_t ms = t / GST_MSECOND;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%llu:%02u:%02u.%03u", static_cast<unsigned long long>(ms / 3600000),
                unsigned(ms / 60000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
  return buf;
}

// Pango markup's entities as the characters they stand for; its tags stay
// (<i>, <b>, <u> are SubRip's too).
std::string WithoutEntities(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      bool replaced = false;
      for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                      {"&quot;", '"'}, {"&apos;", '\''}})
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      if (replaced) continue;
    }
    out += text[i];
  }
  return out;
}

GstPadProbeReturn OnTextData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const auto* probe = static_cast<StreamProbe*>(data);
  TextStream& s = *probe->stream;
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
      GstTagList* tags = nullptr;
      gst_event_parse_tag(event, &tags);
      gchar* code = nullptr;
      if (tags && gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &code) && code) {
        const std::lock_guard hold(probe->all->lock);
        s.language = code;
      }
      g_free(code);
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  std::string_view text(reinterpret_cast<const char*>(map.data), map.size);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const GstClockTime start = GST_BUFFER_PTS(buffer);
  const GstClockTime end = start + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 2 * GST_SECOND);
  std::string event;
  if (s.kind == TextStream::Ass) {
    // Matroska keeps an ASS line without its times: "ReadOrder, Layer,
    // Style, ...": they come first here, as the Format line written for it says.
    event = "Dialogue: " + SubtitleTime(start) + "," + SubtitleTime(end) + ",";
    for (const char c : text) event += c == '\n' || c == '\r' ? ' ' : c;
    event += "\n";
  } else {
    event = std::to_string(s.count + 1) + "\n" + SubtitleTime(start) + " --> " + SubtitleTime(end) + "\n";
    std::string lines = s.kind == TextStream::Markup ? WithoutEntities(text) : std::string(text);
    // A blank line inside would end the block.
    std::string kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!(lines[i] == '\n' && !kept.empty() && kept.back() == '\n')) kept += lines[i];
    event += kept + "\n\n";
  }
  gst_buffer_unmap(buffer, &map);
  const std::lock_guard hold(probe->all->lock);
  if (probe->all->bytes + event.size() > kMaxStreamSubtitleBytes) {
    probe->all->full = true;
    return GST_PAD_PROBE_OK;
  }
  probe->all->bytes += event.size();
  s.events += event;
  ++s.count;
  return GST_PAD_PROBE_OK;
}

struct SubtitleReading {
  GstElement* pipeline = nullptr;  // not owned
  TextStreams streams;
  std::vector<std::unique_ptr<StreamProbe>> probes;
};

// Every stream the parser exposes ends in a sink that takes it as fast as it
// comes; a text subtitle stream's pad is watched on the way.
void OnParsedPad(GstElement*, GstPad* pad, gpointer data) {
  auto* reading = static_cast<SubtitleReading*>(data);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (!sink) return;
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(reading->pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  const GObjectPtr<GstPad> sink_pad(gst_element_get_static_pad(sink, "sink"));
  const CapsPtr caps(gst_pad_get_current_caps(pad));
  const GstStructure* st = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
  const std::string name = st ? gst_structure_get_name(st) : "";
  if (IsTextSubtitle(name)) {
    auto stream = std::make_unique<TextStream>();
    if (name == "text/x-raw") {
      const gchar* format = gst_structure_get_string(st, "format");
      stream->kind = format && std::string_view(format) == "pango-markup" ? TextStream::Markup : TextStream::Plain;
    } else {
      stream->kind = TextStream::Ass;
      if (const GValue* v = gst_structure_get_value(st, "codec_data"); v && GST_VALUE_HOLDS_BUFFER(v)) {
        GstBuffer* header = gst_value_get_buffer(v);
        GstMapInfo map;
        if (header && gst_buffer_map(header, &map, GST_MAP_READ)) {
          stream->header.assign(reinterpret_cast<const char*>(map.data), map.size);
          gst_buffer_unmap(header, &map);
        }
      }
    }
    const std::lock_guard hold(reading->streams.lock);
    reading->probes.push_back(std::make_unique<StreamProbe>(StreamProbe{&reading->streams, stream.get()}));
    reading->streams.streams.push_back(std::move(stream));
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnTextData, reading->probes.back().get(), nullptr);
  }
  gst_pad_link(pad, sink_pad.get());
}

// ASS and SSA are exposed as they are: the parser that would be plugged
// after them turns them into plain text, losing the styles' italics.
gboolean StopAtAss(GstElement*, GstPad*, GstCaps* caps, gpointer) {
  if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return TRUE;
  const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  return name != "application/x-ass" && name != "application/x-ssa";
}

}  // namespace

std::vector<StreamSubtitleText> MediaReader::ReadTextSubtitles(const std::string& path, std::string& why,
                                                               const volatile bool* stop) {
  SubtitleReading reading;
  const PipelinePtr pipeline(gst_pipeline_new("subtitles"));
  reading.pipeline = pipeline.get();
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* parse = gst_element_factory_make("parsebin", nullptr);
  if (!source || !parse) {
    for (GstElement* e : {source, parse})
      if (e) gst_object_unref(e);
    why = "нет нужных модулей GStreamer (base)";
    return {};
  }
  gst_bin_add_many(GST_BIN(pipeline.get()), source, parse, nullptr);
  g_object_set(source, "location", path.c_str(), nullptr);
  if (!gst_element_link(source, parse)) {
    why = "не удаётся собрать конвейер GStreamer";
    return {};
  }
  g_signal_connect(parse, "pad-added", G_CALLBACK(OnParsedPad), &reading);
  g_signal_connect(parse, "autoplug-continue", G_CALLBACK(StopAtAss), nullptr);
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  const GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  const auto deadline = std::chrono::steady_clock::now() + kSubtitleReadTimeout;
  bool done = false;
  while (!done) {
    if ((stop && *stop) || std::chrono::steady_clock::now() > deadline) {
      why = stop && *stop ? "прервано" : "файл не прочитан за " + std::to_string(kSubtitleReadTimeout.count()) + " с";
      break;
    }
    const MessagePtr msg(gst_bus_timed_pop_filtered(bus.get(), 100 * GST_MSECOND,
                                                    static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
    if (!msg) continue;
    if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(msg.get(), &error, nullptr);
      const ErrorPtr owner(error);
      why = std::string("ошибка чтения: ") + (error ? error->message : "?");
      break;
    }
    done = true;
  }
  // The streaming threads are stopped before what they wrote is read.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  if (!done) return {};
  std::vector<StreamSubtitleText> texts;
  for (const auto& stream : reading.streams.streams) {
    if (stream->count == 0) continue;
    StreamSubtitleText t;
    t.ass = stream->kind == TextStream::Ass;
    t.language = stream->language;
    t.document = t.ass ? stream->header +
                             "\n[Events]\nFormat: Start, End, ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, "
                             "Effect, Text\n" + stream->events
                       : stream->events;
    texts.push_back(std::move(t));
  }
  if (reading.streams.full) why = "субтитров больше " + std::to_string(kMaxStreamSubtitleBytes >> 20) + " МиБ: прочитано начало";
  return texts;
}

std::optional<Frame> MediaReader::Grab(const std::string& path, const VideoInfo& info, int width, int height,
                                       std::string& why, const volatile bool* stop, bool* cut_short) {
  StillPipeline p;
  impl_->guard.Reset();
  if (!BuildPipeline(p, Uri(path), width, height, impl_->guard, why)) return std::nullopt;
  const bool started = gst_element_set_state(p.pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
  // When the state change fails, the error itself is on the bus.
  if (!WaitPreroll(p.pipeline.get(), why, stop, &p.drained) || !started) {
    if (impl_->guard.Tripped()) why = impl_->guard.Why();
    if (cut_short) *cut_short = p.drained.load() && !(stop && *stop);
    if (why.empty()) why = "файл не открывается";
    return std::nullopt;
  }
  // The first frame, taken before any seek flushes it: the frame of a file
  // whose length is unknown, and of one where no seek finds a frame.
  std::optional<Frame> first = TakeFrame(p.sink);
  std::int64_t duration = info.duration_ns;
  if (duration <= 0) {
    gint64 queried = 0;
    if (gst_element_query_duration(p.pipeline.get(), GST_FORMAT_TIME, &queried) && queried > 0) duration = queried;
  }
  std::optional<Frame> best = duration > 0 ? SeekFrames(p, duration, why, stop) : std::nullopt;
  if (stop && *stop) return std::nullopt;
  if (!best) best = std::move(first);
  if (!best) why = "кадр не декодируется";
  return best;
}

bool IsBlackFrame(const Frame& frame) {
  const std::size_t pixels = std::size_t(frame.width) * std::size_t(frame.height);
  if (pixels == 0) return true;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &frame.rgb[i * 3];
    if (p[0] > 40 || p[1] > 40 || p[2] > 40) ++lit;
  }
  return lit * 50 < pixels;
}

double MeanBrightness(const Frame& frame) {
  if (frame.rgb.empty()) return 0;
  double sum = 0;
  for (const std::uint8_t v : frame.rgb) sum += v;
  return sum / double(frame.rgb.size());
}
