#pragma once
// What came of a page opened by figure_page_probe inside a memory cgroup:
// its exit code. A process the kernel's killer ended has none.
namespace figurepageprobe {

enum Outcome : int {
  kRefused = 10,     // "not enough memory", the page as it was, and drawn
  kOpened = 11,      // every shape read, and the page drawn whole
  kOther = 12,       // any other answer
  kNotStarted = 13,  // its arguments, or the 3D side, wanting
};

}  // namespace figurepageprobe
