#pragma once
// Where the service really put the artwork in an outpainted canvas. It is asked to leave the
// artwork untouched in the middle, yet it may move, scale or tint it slightly: the artwork is
// looked for in the returned picture on small thumbnails, scored by normalised cross-correlation,
// and the colour difference between the two is measured. Keeps no state between calls.

#include <QImage>

#include <vector>

namespace tesk::desktop {

struct OutpaintPlacement {
    // The artwork's rectangle inside the returned picture, in its pixels.
    double artworkXPx = 0, artworkYPx = 0, artworkWidthPx = 0, artworkHeightPx = 0;
    double ncc = 0;       // the best correlation found, 0..1 (0 when no search ran)
    bool aligned = false; // the search result was accepted; else the rectangle is the expected one
    // Added to the returned picture's channels so that its surroundings match the artwork's
    // colours, each within -12..12.
    double shiftR = 0, shiftG = 0, shiftB = 0;
};

// One sample of a template: its place as fractions of the template's size and its luminance,
// centred on the mean of all samples.
struct TemplateFeature {
    double u = 0, v = 0, z = 0;
};

struct TemplateFeatures {
    std::vector<TemplateFeature> features;
    double norm = 0; // 0 when too few opaque samples were found to correlate
};

// Samples an n × n grid over 3 % .. 97 % of the template, keeping the opaque points.
TemplateFeatures sampleTemplateFeatures(const QImage& templ, int n);

// The correlation of the features with the grey picture under the candidate rectangle (centre
// and size in its pixels), or -1 for a candidate that cannot be scored.
double scoreTemplateNcc(const QImage& grey, const TemplateFeatures& features, double centreX, double centreY,
                        double width, double height);

// Finds the artwork in the returned picture; the expected place is the centre of a canvas that
// had a margin of effectiveBleedMm around an artwork of origWidthMm × origHeightMm.
OutpaintPlacement estimateOutpaintPlacement(const QImage& returned, const QImage& artwork, double origWidthMm,
                                            double origHeightMm, double effectiveBleedMm);

} // namespace tesk::desktop
