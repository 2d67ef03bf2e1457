#pragma once
// What the page benchmarks share: placing shapes on a page, and the
// process's memory as the kernel counts it.
#include <fstream>
#include <memory>
#include <string>

#include "page/ProcessMemory.h"
#include "page/model/SDoc.h"
#include "page/model/SObj.h"

namespace pagebench {

// Adds an object of the shape at the centre (x, y) and size (w, h), in the
// container `parent` (-1 the page); answers it.
inline page::SObj& Add(page::SDoc& doc, std::unique_ptr<page::SFig> fig, double x, double y, double w, double h,
                       int parent = -1) {
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(fig), true);
  object->placement.x = x, object->placement.y = y, object->placement.width = w, object->placement.height = h;
  object->parentId = parent;
  page::SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  return added;
}

}  // namespace pagebench
