#include "page/stored/PropVal.h"

namespace page {

void PropVal::CopyMaskedTo(PropVal& target, bool /*masked*/) const { target.mask = mask; }

}  // namespace page
