// The keyboard and the timer of the emulated PC, for the front ends' host callbacks. The BIOS
// keyboard queue is filled and read here alone; the boundary's keyboard functions
// (platform/platform.h) are defined beside this.
#pragma once

#include "platform/pc/machine.h"

namespace pc {

void tick();                    // one timer tick
bool press_key(KeyStroke key);  // key-down and into the queue; false if full
void key_down();                // a key-down for which the BIOS queues nothing (Shift, Pause)
int queued_keys();
KeyStroke queued_key(int index);  // 0 = next to be read

// What the BIOS read of the PC/XT keyboard (INT 16h AH=00h and AH=01h, the program's) makes of a
// queued keystroke: the enhanced keyboard's own keystrokes (a scan code above 84h, or the
// character F0h that marks its new Alt combinations) are taken out of the queue unread (false);
// a grey key's character E0h reads as 00h, and keypad Enter and / (scan code E0h) read as the
// main block's keys. AH=10h, which hands all of them out, is a read the program does not make.
bool compatible_keystroke(KeyStroke& key);

}  // namespace pc
