// Scale arithmetic of the meters, kept apart from painting so it can be checked directly.
//
// Angles are in degrees, counter-clockwise from the 3 o'clock direction (the usual
// mathematical sense); a scale runs from its start angle through a signed span, so a
// clockwise scale has a negative span.
#pragma once

#include <vector>

namespace MeterScale {

struct Arc {
    double startDegrees = 225.0;
    double spanDegrees = -270.0;
};

// Where a value lies on a scale, from 0 (minimum) to 1 (maximum); values beyond the scale pin
// to its ends, as a needle stops at its end stop. An empty scale (maximum <= minimum) reads 0.
double ValueToFraction(double value, double minimum, double maximum);

double FractionToAngle(double fraction, const Arc& arc);

double ValueToAngle(double value, double minimum, double maximum, const Arc& arc);

// A zone size as a meter keeps it: within 0..100 and never more than what the other zone leaves.
int ClampZonePercent(int requested, int otherZonePercent);

// The fractions of the scale at which the first zone ends and the second zone ends; the third
// zone runs from the second end to the top of the scale.
struct ZoneLimits {
    double firstEnd = 0.0;
    double secondEnd = 0.0;
};
ZoneLimits ZoneLimitsOf(int percent1, int percent2);

// How a scale from 0 to maximum is divided: labelled major marks and minor steps between them.
struct Division {
    int majorCount = 1;    // intervals between labels; there are majorCount + 1 labels
    int minorPerMajor = 1; // intervals between two labels
};
Division DivideScale(int maximum);

// The label values 0 .. maximum of a division, rounded to whole numbers.
std::vector<int> MajorValues(int maximum, const Division& division);

// Fractions (0..1) of count evenly spaced ticks, ends included; fewer than two ticks give the ends only.
std::vector<double> TickFractions(int count);

} // namespace MeterScale
