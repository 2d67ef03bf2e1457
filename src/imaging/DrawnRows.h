#pragma once
// Where a drawing on a picture filled with a key colour may have left
// pixels other than the key, told by the drawing itself from its geometry:
// the halving that follows reads and refills only there (a shape's picture
// holds its effects' margins and, beside a turned or round shape, much key).
#include <vector>

#include "platform/drawing/WinTypes.h"

namespace imaging {

// Columns [first, end) of a row; none when first >= end.
struct ColumnRun {
  int first = 0;
  int end = 0;
};

// By rows of the picture halved: the columns whose 2 × 2 source blocks a
// drawing may have reached. Every pixel outside them is the key still.
// Until Bound is called nothing is known: every pixel may have been drawn.
// Its memory is kept from one drawing to the next.
class DrawnRows {
 public:
  // A source picture of `source` size, to be halved; nothing known.
  void Start(platform::SIZE source);
  // From here on only what the Add calls name is drawn (nothing, when none
  // follows).
  void Bound() { bounded_ = true; }
  // A polygon filled without antialiasing (odd-even or winding), its
  // points in source pixels.
  void AddFilledPolygon(const platform::POINT* points, int count);
  // A polyline stroked `width` pixels wide without antialiasing: mitred
  // joins (a mitre longer than 10 half widths bevelled), bevelled or round
  // joins, flat or round ends; dashes draw less.
  void AddStroke(const platform::POINT* points, int count, int width);
  // Makes the rows' columns; Columns answers after it.
  void Finish();

  bool Bounded() const { return bounded_ && finished_; }
  platform::SIZE Source() const { return source_; }
  // The columns of a row of the halved picture that may hold anything but
  // the key's 0 (none outside the picture's rows).
  ColumnRun Columns(int row) const;

 private:
  // Records where segment a-b passes each band of source rows.
  void Trace(platform::POINT a, platform::POINT b);
  int Rows() const { return source_.cy / 2; }

  platform::SIZE source_{};
  bool bounded_ = false;
  bool finished_ = false;
  // How far past the traced segments a drawing reaches, in source pixels.
  double reach_ = 0;
  // Per band of source rows (those of a few rows of the halved picture):
  // the least and greatest x the traced segments take in it, then the
  // columns they may reach.
  std::vector<double> left_, right_;
  std::vector<ColumnRun> columns_;
  std::vector<double> scratch_[2];
};

}  // namespace imaging
