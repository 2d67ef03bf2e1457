// Opens a page file and exports it as a PNG on two worker threads, as the
// program's export command does, and ends: the whole process whose peak
// memory page_scale_bench sets beside Inkscape's export of the same shapes.
//
//   page_export_once <page.z4g> <out.png> <width> <height> <dpi>
#include <cstdlib>

#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/process/HeadlessApplication.h"
#include "platform/process/Parallel.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  // Made on this thread before the workers draw text, as the program has it.
  if (!platform::MakeHeadlessApplication()) return 5;
  platform::SetWorkerThreads(2);
  page::SDoc doc;
  if (page::LoadSDoc(doc, argv[1]) != 0) return 3;
  page::SView view;
  return view.ExportPageImage(doc, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[2]) == 0 ? 0 : 4;
}
