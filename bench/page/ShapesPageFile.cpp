// Writes a page file of small 2D shapes (bench/page/ShapePages.h), for
// trying a large page in the program's window by hand:
//
//   page_shapes_file <count> <out.z4g>
#include <cstdlib>
#include <string>

#include "ShapePages.h"
#include "page/model/PageFile.h"
#include "platform/process/HeadlessApplication.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long count = std::strtol(argv[1], nullptr, 10);
  if (count < 0 || count > 10'000'000) return 2;
  if (!platform::MakeHeadlessApplication()) return 5;
  const auto doc = pagebench::ShapesPage(static_cast<int>(count));
  return page::SaveSDoc(*doc, argv[2]) == 0 ? 0 : 3;
}
