#include "app/bars/CPropBars.h"

#include <QAction>
#include <QWidget>
#include <vector>

#include "app/bars/CProp2DBar.h"
#include "app/bars/CProp3DBar.h"
#include "app/bars/CPropAtmBar.h"
#include "app/bars/CPropLtBar.h"
#include "app/bars/CPropToolBar.h"
#include "app/controls/CImageButton.h"
#include "page/model/SFig.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"

namespace app {
namespace {

// Whether the first selected object is a live 3D figure: one kept only as
// its stored bytes (its scene could not be read) has no camera or light to
// change.
class CalcIsFigure : public page::CalcVal {
 public:
  bool figure = false;
  void Run(page::SObj& object) override {
    const auto* shape = dynamic_cast<const page::SFig3D*>(object.fig.get());
    figure = shape != nullptr && shape->GetScene() != nullptr;
  }
};

}  // namespace

CPropBars::CPropBars(std::function<void(int)> runCommand, QWidget* parent)
    : QObject(parent),
      bar2D_(new CProp2DBar(parent)),
      bar3D_(new CProp3DBar(parent)),
      barLT_(new CPropLtBar(parent)),
      atmosphere_(new CPropAtmBar(parent)),
      tools_(new CPropToolBar(std::move(runCommand), parent)) {
  EnableFigureBars(false);
  page::PnGlobal::Get().bars = this;
}

CPropBars::~CPropBars() {
  if (page::PnGlobal::Get().bars == this) page::PnGlobal::Get().bars = nullptr;
}

void CPropBars::ShowValues(const page::PropVal& value) {
  // A refresh after an undo must not leave a step of its own behind.
  const CHideDlgBar::ShowingValues showing;
  if (value.Is2D()) {
    const auto& v = static_cast<const page::Prop2DVal&>(value);
    bar2D_->ShowValues(v);
    atmosphere_->Show2DValues(v);
  } else if (value.Is3D()) {
    // The page shows the camera with every change of the selection.
    CalcIsFigure selected;
    page::PnGlobal::Get().RunCalcOnSelection(selected);
    EnableFigureBars(selected.figure);
    bar3D_->ShowValues(static_cast<const page::Prop3DVal&>(value));
  } else if (value.IsLT()) {
    const auto& v = static_cast<const page::PropLTVal&>(value);
    barLT_->ShowValues(v);
    atmosphere_->ShowLTValues(v);
  }
}

platform::COLORREF CPropBars::GetAtmColor() const { return atmosphere_->GetColor(); }

void CPropBars::SetAtmColor(platform::COLORREF color) { atmosphere_->SetColor(color); }

void CPropBars::EnableFigureBars(bool enable) {
  bar3D_->setEnabled(enable);
  barLT_->setEnabled(enable);
}

}  // namespace app
