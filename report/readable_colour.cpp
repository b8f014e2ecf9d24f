/*
 * Measures how bright an sRGB colour looks and how far two colours stand apart, and moves a colour
 * towards black or white until it contrasts enough with a background. ReadableColour picks the end
 * that stands further from the background, then halves the range of the mix fraction again and
 * again, testing each mix with MixColour and ContrastRatio.
 */
#include "report/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(uint8_t channel) {
  // Turns an encoded channel into linear light, straight below the sRGB curve's knee and by the
  // power curve above it; 255 gives 1.0 and 0 gives 0.
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t Mix(uint8_t from, uint8_t to, double t) {
  // With t from 0 to 1 the result stays between the two channels, so it always fits in a byte.
  return static_cast<uint8_t>(std::lround(from + (to - from) * t));
}

ReportColour MixColour(ReportColour from, ReportColour to, double t) {
  return {Mix(from.red, to.red, t), Mix(from.green, to.green, t), Mix(from.blue, to.blue, t)};
}

}  // namespace

double RelativeLuminance(ReportColour colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(ReportColour a, ReportColour b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // The 0.05 added to each side keeps the ratio finite against black: black against white gives
  // 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ReportColour ReadableColour(ReportColour colour, ReportColour background, double ratio) {
  if (ContrastRatio(colour, background) >= ratio) return colour;
  constexpr ReportColour kBlack{0, 0, 0};
  constexpr ReportColour kWhite{255, 255, 255};
  // Towards whichever end stands further from the background.
  const ReportColour end = ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
  // The least mix that reaches the ratio; the end itself when none does.
  double low = 0;
  double high = 1;
  // Only a mix that reaches the ratio moves `high`, so `high` always reaches it or is still 1;
  // sixteen halvings narrow the range to 1/65536.
  for (int step = 0; step < 16; ++step) {
    const double mid = (low + high) / 2;
    (ContrastRatio(MixColour(colour, end, mid), background) >= ratio ? high : low) = mid;
  }
  return MixColour(colour, end, high);
}
