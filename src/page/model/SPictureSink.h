#pragma once
// What the renderer hands back when it converts objects to pictures: the
// page's commands take it in (SComPictureSink), so the renderer needs no
// command and no command needs the renderer.
#include <memory>
#include <string>

#include "page/base/SPoint.h"
#include "platform/drawing/Image.h"

namespace page {

class SDoc;

// Receives what converting objects to pictures makes (the undoable
// commands of the page editor implement it).
class SPictureSink {
 public:
  virtual ~SPictureSink() = default;
  // Kinds 0 and 2: the object becomes a picture of the image (32-bit,
  // straight alpha). 0 or a negative result code.
  virtual int ChangeToPicture(SDoc& doc, int objectId, std::unique_ptr<platform::Image> image) = 0;
  // Kind 1: a new picture from the PNG file, centred and sized in page
  // pixels, put into the selection's container at the selection's place;
  // then the composed (selected) objects are cut. The file is the sink's
  // to delete. 0 or a negative result code.
  virtual int InsertComposite(SDoc& doc, const std::string& pngPath, SPoint centre, SPoint size) = 0;
};

}  // namespace page
