// A program started inside a memory cgroup with a page, as a user starts
// Pennet with hers: the 3D side started as the program starts it (its
// drawing library loaded, the first page of figures readied for), then
// memory held as the empty window holds it, then the page opened and drawn
// as it is read, as the window draws it, and drawn whole. Started fresh
// (exec), not forked from the tests: the drawing library's own threads do
// not survive a fork. Ends with what came of it (FigurePageProbe.h).
//
//   figure_page_probe <page> <the cgroup's usage file> <the window's bytes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FigurePageProbe.h"
#include "page/base/ResultCodes.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/gl/GlLibrary.h"
#include "platform/process/HeadlessApplication.h"

namespace {

// The bytes the cgroup's processes hold now; 0 where the file says no number.
std::uint64_t CgroupUsage(const char* file) {
  std::ifstream in(file);
  std::uint64_t bytes = 0;
  in >> bytes;
  return in ? bytes : 0;
}

int Draw(page::SView& view, page::SDoc& doc) {
  return view.Draw(nullptr, doc, {0, 0, doc.GetPageWidth(), doc.GetPageHeight()}, page::kDrawScreen);
}

}  // namespace

int main(int argc, char** argv) {
  using figurepageprobe::Outcome;
  if (argc != 4) return Outcome::kNotStarted;
  if (!platform::MakeHeadlessApplication() || page::StartFigureService() != 0 || !platform::LoadOsMesa())
    return Outcome::kNotStarted;
  page::ReadyForFirstFigurePage();
  // What the program holds short of the empty window's memory, held and
  // written: the page then has what the window left it.
  const std::uint64_t window = std::strtoull(argv[3], nullptr, 10), held = CgroupUsage(argv[2]);
  std::vector<char> standIn(window > held ? window - held : 0);
  std::memset(standIn.data(), 1, standIn.size());
  asm volatile("" : : "r"(standIn.data()) : "memory");

  page::SDoc doc;
  doc.SetPageSize(300, 200);
  page::SView view;
  std::string notice;
  const int opened = page::LoadSDoc(doc, argv[1], &notice, [&view](page::SDoc& read) { Draw(view, read); });
  // Refused with words: the page as it was, and drawn as it was.
  if (opened == page::kResultNoMemory)
    return doc.GetObjectCount() == 0 && doc.GetPageWidth() == 300 && Draw(view, doc) == 0 ? Outcome::kRefused
                                                                                            : Outcome::kOther;
  if (opened != 0) return Outcome::kOther;
  return Draw(view, doc) == 0 ? Outcome::kOpened : Outcome::kOther;
}
