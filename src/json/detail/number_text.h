#pragma once

#include <string>

namespace quillorn {

// A number as the document's plain-text reads write it: printf "%lf", then trailing "0"s and a
// trailing "." cut off. 3 gives "3", one third "0.333333", 0.0000001 gives "0".
std::string NumberText(double value);

// A number as JavaScript's Number::toString writes it (the form of numbers in JSON text):
// shortest round-trip digits, "1e+21" and "1e-7" at the exponent thresholds, -0 as "0".
std::string EcmaNumberText(double value);

}  // namespace quillorn
