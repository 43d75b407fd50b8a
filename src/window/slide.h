// Sliding the series list out of the window's right edge and back.
#pragma once

#include <cstdint>

// Widens the window's client area from 570 to 850 (open = 1) or narrows it from
// 850 to 570 (any other value) in 71 steps of 4 pixels. Each step drops up to
// ten pending events and pauses 8 ms, during which the window is drawn at the
// step's width.
void SlideList(std::int32_t open);
