// The values' side that reaches into the page objects: each value taken
// from and applied to an object's own, and an object's four records in the
// page stream. The values themselves know nothing of objects.
#include "page/stored/PnFile.h"
#include "page/stored/PropVal.h"
#include "page/model/SObj.h"

namespace page {

// ---- one value -------------------------------------------------------------

void Prop2DVal::TakeFromObject(const SObj& object) { object.TakeProp2D(*this); }

void Prop2DVal::ApplyToObject(SObj& object, bool masked) const { object.ApplyProp2D(*this, masked); }

void Prop3DVal::TakeFromObject(const SObj& object) { object.TakeProp3D(*this); }

void Prop3DVal::ApplyToObject(SObj& object, bool masked) const { object.ApplyProp3D(*this, masked); }

void PropLTVal::TakeFromObject(const SObj& object) { object.TakePropLT(*this); }

void PropLTVal::ApplyToObject(SObj& object, bool masked) const { object.ApplyPropLT(*this, masked); }

void PropSCVal::TakeFromObject(const SObj& object) { object.TakePropSC(*this); }

void PropSCVal::ApplyToObject(SObj& object, bool masked) const { object.ApplyPropSC(*this, masked); }

// ---- the four values of one object -----------------------------------------

void PropGroup::TakeFromObject(const SObj& object) {
  v2D.TakeFromObject(object);
  v3D.TakeFromObject(object);
  vLT.TakeFromObject(object);
  vSC.TakeFromObject(object);
}

void PropGroup::ApplyToObject(SObj& object, bool masked) const {
  v2D.ApplyToObject(object, masked);
  v3D.ApplyToObject(object, masked);
  vLT.ApplyToObject(object, masked);
  vSC.ApplyToObject(object, masked);
}

void PropGroup::Write(PnFile& file, const SObj& object) {
  object.props2D.Write(file);
  object.props3D.Write(file);
  object.propsLT.Write(file);
  object.placement.Write(file);
  file.WriteEmptyBlock();
}

void PropGroup::Read(PnFile& file, SObj& object) {
  object.props2D.Read(file);
  object.props3D.Read(file);
  object.propsLT.Read(file);
  object.placement.Read(file);
  file.SkipBlock();
}

void Calc3DMoveVal::Run(SObj& object) { object.Run3DMove(*this); }

}  // namespace page
