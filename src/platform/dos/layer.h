// What the files of the DOS layer share among themselves.
#pragma once

#include <cstdint>

namespace dos {

// Start-up: the video mode and display found, and the 8x8 font copied out of the BIOS.
void start_video();

// The interrupt vectors of the run (start.cpp): taken once, each put back by give_back_vectors.
void take_keyboard_and_tick();
void take_float_error(void (*handler)(uint16_t status_word));
void give_back_vectors();

// The colours of a span of pixels, one byte each (the DOS layer's own checks read drawings back).
void read_span(int16_t y, int16_t x_first, int16_t x_last, uint8_t* colours);

}  // namespace dos
