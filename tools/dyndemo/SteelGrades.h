#pragma once
// The steel grades the demo shop makes, with the chemistry each one aims at: the carbon the
// converter taps at, the ladle's carbon, manganese, silicon and aluminium, and the
// microalloying elements that only ladle additions bring.

#include <vector>

struct Band {
  double low = 0;
  double high = 0;
};

struct SteelGrade {
  const char* name;
  double share;      // fraction of the shop's heats
  Band tapCarbon;    // % C the blow ends at (turndown, or after a reblow)
  Band ladleCarbon;  // % C after ladle treatment; above tapCarbon: carbon added at tapping
  Band manganese;
  Band silicon;
  Band aluminium;
  // Microalloying in the ladle; {0, 0}: not alloyed, the element stays at its trace.
  Band titanium;
  Band vanadium;
  Band niobium;
  Band boron;
  Band calcium;  // calcium treatment with cored wire

  bool Recarburised() const { return ladleCarbon.high > tapCarbon.high; }
};

// Every grade; the shares add up to 1.
const std::vector<SteelGrade>& SteelGrades();
