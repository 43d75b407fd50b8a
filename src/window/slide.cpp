#include "window/slide.h"

#include "toolkit/toolkit.h"
#include "window/objects.h"

namespace {
constexpr int kStep = 4;
constexpr int kFetchesPerStep = 10;
constexpr int kPauseMs = 8;
}  // namespace

void SlideList(std::int32_t open) {
  const int steps = (OpenWidth - ClosedWidth) / kStep + 1;
  for (int i = 0; i < steps; ++i) {
    const int width = open == 1 ? ClosedWidth + kStep * i : OpenWidth - kStep * i;
    tk::SetClientWidth(MainWindow, width);
    // Keeps the window alive while it moves; whatever the fetches take is
    // dropped, so slides never overlap.
    for (int f = 0; f < kFetchesPerStep; ++f) {
      tk::Event dropped;
      tk::FetchEvent(&dropped);
    }
    // The pause is when this width is drawn, so that every step is seen.
    tk::PauseWhileDrawing(MainWindow, kPauseMs);
  }
}
