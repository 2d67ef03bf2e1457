#pragma once
// What the toolkit keeps on the program's behalf lies in the program's own
// checked places: its runtime folder, and the state its own dialogs keep
// (the file dialog's history and sizes). For main, around the making of
// the application object.
#include <optional>
#include <string>

namespace platform {

// While it lives, the toolkit's runtime folder is the private runtime
// folder (PrivateRuntimeFolder: checked, and made only where it may be);
// without one, a path at which no folder can be made, so that the toolkit
// keeps none rather than make one of its own where the program never
// looked (at the root, for a temporary folder that is missing). The
// environment is given back when it goes: what the program starts later
// sees the user's own. From then on, the state the toolkit keeps lies in
// the folder of the user's settings when they are kept there, and in
// memory otherwise: nothing is made for it anywhere else.
class ToolkitPlaces {
 public:
  ToolkitPlaces();
  ~ToolkitPlaces();
  ToolkitPlaces(const ToolkitPlaces&) = delete;
  ToolkitPlaces& operator=(const ToolkitPlaces&) = delete;

 private:
  std::optional<std::string> runtime_, temporary_;  // the user's, as they were
};

}  // namespace platform
