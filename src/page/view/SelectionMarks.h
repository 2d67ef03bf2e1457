#pragma once
// The selection marks of the page view: every selected object that is
// shown draws its box's edges and its handles over the finished page, in
// list order, with the mark kind its groups give it.
#include "page/base/PageTransform.h"
#include "page/model/SDoc.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"

namespace page {

// Onto `image` (which `dc` draws on) at `transform`: straight into its
// pixels where `dc` would draw the same ones (platform::MarkPainter), so
// a mark costs what it covers and one outside the image a comparison.
void DrawSelectionMarks(platform::Image& image, platform::Dc& dc, SDoc& doc, const PageTransform& transform,
                        int tool);

}  // namespace page
