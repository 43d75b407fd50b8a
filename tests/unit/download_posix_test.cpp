// Downloads where files have POSIX modes: a listing file left read-only.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fixture.h"
#include "http_server.h"
#include "pages/online_lookup.h"
#include "platform/download.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

using testhttp::Route;

class DownloadPosixTest : public CatalogueTest {
 protected:
  void SetUp() override {
    saved_ = CurrentDownloadLimits();
    // Short limits, so that a stalled server fails the download in about a
    // second.
    CurrentDownloadLimits() = {.connect_ms = 5000, .low_speed_seconds = 1, .total_ms = 10000,
                               .max_bytes = 64 * 1024};
  }
  void TearDown() override { CurrentDownloadLimits() = saved_; }

  testhttp::HttpServer server;
  DownloadLimits saved_;
};

// While it lives, the thread may not write files whose mode forbids it, as
// for any user but root: root's capability to override file modes is taken
// out of the thread's effective set, and given back at the end.
class WithoutModeOverride {
 public:
  WithoutModeOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    reduced[0].effective &= ~(1u << CAP_FOWNER);
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutModeOverride() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// An earlier run's listing file that the download cannot write (read-only)
// is never taken for the listing: a failed download gives no identifier.
TEST_F(DownloadPosixTest, AFailedDownloadGivesNoIdentifierWhateverFileIsLeft) {
  const std::string base = server.Url("/");
  const auto address = [&](const std::string& id) { return "file=" + base + id + "/play/pervobitnoe.xml"; };
  server.Set("/listing", Route::Page(address("fresh")));
  struct Case {
    const char* what;
    std::string listing;
    std::string id;
  };
  const Case cases[] = {
      {"download fails", server.Url("/missing"), ""},
      {"download succeeds", server.Url("/listing"), "fresh"},
      {"local listing missing", "missing.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteBytes("Text.txt", address("stale"));
    ASSERT_EQ(::chmod("Text.txt", 0444), 0);
    dir.WriteBytes("film/online.txt", "[online]\nlisting = " + c.listing + "\nbase = " + base + "\n");
    {
      WithoutModeOverride user;
      rec::Reset();
      ShowOnlinePlayer();
    }
    EXPECT_FALSE(dir.Exists("Text.txt"));
    const std::string page = dir.Read("111.htm");
    EXPECT_NE(page.find("&amp;file=" + base + c.id + "/play/pervobitnoe.xml&#13;"), std::string::npos);
  }
}

}  // namespace
