#include "screens/text_pages.h"

#include "console/colour.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace pages {
namespace {

// Printed below the warning line and its empty line, from row 3.
constexpr Text page_1[] = {
    text(" There are some rare cases when the Pentium chip divides two"),
    text(" floating-point numbers in which it returns an answer that is"),
    text(" slightly inaccurate (the precision of the result is less than"),
    text(" expected).  The bug affects both single-precision and double-"),
    text(" precision divides.  It does not appear to effect any other"),
    text(" instruction in the processor."),
    text(" "),
    text(" The bug occurs only for certain pairs of numbers.  It is"),
    text(" repeatable--i.e. if a pair of numbers is known to be affected by"),
    text(" the bug, the pair will be affected every time it is tested on every"),
    text(" chip with the bug.  The bug is also independent of the speed of the"),
    text(" chip and any previously executed instructions."),
    text(" "),
    text(" The total number of cases (i.e. pairs of numbers) isn't known yet."),
    text(" If we limit our scope to cases involving single-precision numbers"),
    text(" and where the accuracy of the result is less than single-precision"),
    text(" then there are at least 1738 unique cases.  Of these, 87 have only"),
    text(" 14-bit accuracy (approximately 4 decimal digits)."),
};

constexpr Text page_2[] = {
    text(" The bug has only been reported in Pentium chips.  As of the time of"),
    text(" this writing there had not yet been a reported case of a Pentium-"),
    text(" based machine without the bug.  It has been reported in both the"),
    text(" 60MHz and 90MHz versions.  I have not heard of any tests of 75MHz"),
    text(" or 100MHz Pentiums."),
    text(" "),
    text(" It has been reported on the net and in a New York Times article"),
    text(" that Intel states that they have fixed the bug in June.  The"),
    text(" November 7 EE Times also reports that it was fixed mid-year.  The"),
    text(" New York Times article states that Intel has only recently begun"),
    text(" providing the fixed chips to their largest customers."),
    text(" "),
    text(" There are no other publicly known bugs."),
    text(" "),
    text(" At this time it is not clear what their policy on replacing chips"),
    text(" is.  They appear to be handling replacements on an individual"),
    text(" basis.  You can call Intel Technical Support at (800) 628-8686 and"),
    text(" speak to them directly."),
};

// The closing notice follows on the same screen, from row 6.
constexpr Text page_3[] = {
    text(" Intel also has an automated fax back service.  You can call them at"),
    text(" (800) 525-3019 and request document #9788 for a statement regarding"),
    text(" the bug.   Their technical support can be reached at (800) 628-8686"),
    text(" or (916) 356-3551."),
    empty_text,
};

constexpr Text notice[] = {
    text("VELDRANOX 1.3, written by the VELDRANOX authors."),
    text("VELDRANOX is not affiliated with Intel Corporation in any way."),
    text("It is released into the public domain: copy it and share it freely."),
    text("It is only a tool; what you do about its verdict is up to you."),
    empty_text,
    text("The processor names shown by this program (Pentium, i486SX/DX, 386, 286,"),
    text("8086 and 8088) and the name Intel are trademarks of Intel Corporation."),
    text("The authors of VELDRANOX are not associated with Intel Corporation in"),
    text("any way.  "),
};

constexpr int text_colour = colour::white;
using colour::black;

void print(const Page& page) {
  for (std::size_t i = 0; i < page.count; ++i) ScreenService::print_line(page.lines[i]);
}

}  // namespace

const Page flaw_pages[3] = {
    {page_1, sizeof page_1 / sizeof page_1[0]},
    {page_2, sizeof page_2 / sizeof page_2[0]},
    {page_3, sizeof page_3 / sizeof page_3[0]},
};
const Page closing_notice = {notice, sizeof notice / sizeof notice[0]};

void show_flaw_pages() {
  ScreenService::set_colour(text_colour, black);
  print(flaw_pages[0]);
  KeyboardService::pause(0);
  ScreenService::clear_screen();
  print(flaw_pages[1]);
  KeyboardService::pause(0);
  ScreenService::clear_screen();
  print(flaw_pages[2]);
}

void show_closing_notice() {
  print(closing_notice);
}

}  // namespace pages
