// The report's colours as a view shows them on its own background, light or
// dark: each status keeps its hue but reaches the contrast text needs. The
// saved report keeps its colour table as it is.
#pragma once

#include "report/shown_text.h"

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(ReportColour colour);
// Contrast ratio of two colours, 1 to 21.
double ContrastRatio(ReportColour a, ReportColour b);

// The contrast ratio text needs against its background.
inline constexpr double kReadableContrast = 4.5;

// `colour` mixed with black on a light background, or with white on a dark
// one, as little as gives `ratio` against `background`: the same hue,
// darker or lighter. A colour that reaches it already stays as it is.
ReportColour ReadableColour(ReportColour colour, ReportColour background, double ratio = kReadableContrast);
