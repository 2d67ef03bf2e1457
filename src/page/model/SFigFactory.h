#pragma once
// The one place that knows every kind of shape: a new shape from its stored
// type id. It stands above the shapes, so no shape knows the others.
#include <memory>

#include "page/model/SFig.h"

namespace page {

// A new, empty shape of the type. An id without a class (2, or above 9)
// gives a rectangle and sets `unknown`: the reader then skips the stored
// record instead of reading it.
std::unique_ptr<SFig> CreateFigByType(int typeId, bool& unknown);

}  // namespace page
