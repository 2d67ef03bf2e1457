#pragma once
// "画像サイズの設定": the page's output size and background, or (export
// mode) the size of an image to write.
// The caller sets the public fields, runs the dialog (DoModal:
// QDialog::Accepted or QDialog::Rejected) and reads the fields back after
// OK. Every field is checked against its range on OK; a failure keeps the
// dialog open with the failing control focused. Nothing is kept from one
// run to the next.
#include <QString>
#include <string>

#include "app/dialogs/DataExchange.h"
#include "app/dialogs/DialogControls.h"
#include "platform/drawing/WinTypes.h"

namespace app {

class CColButton;

class CImageSizeDialog : public CDataDialog {
  Q_OBJECT
 public:
  explicit CImageSizeDialog(QWidget* parent = nullptr);
  ~CImageSizeDialog() override;

  // 72 → 0, 144 → 1, 300 → 2, anything else → 3.
  static int ResolutionPresetIndex(int dpi);
  // Base width and height := width and height (call after filling the size).
  void KeepOriginalSize();

  bool exportMode = false;
  double baseWidth = 0, baseHeight = 0;
  double width = 0, height = 0;  // in the unit chosen; pixels after OK
  double startWidth = 0, startHeight = 0;
  double scale = 1.0;  // after OK: the mean of the two sides' ratios to the start
  int widthUnit = 0, heightUnit = 0;  // 0 pixels, 1 mm, 2 cm, 3 inch
  int dpi = 0;                        // 30 to 600
  int preset = 0;
  bool keepRatio = false;
  bool scaleShapes = false;
  std::string title;
  bool transparentBackground = false;
  platform::COLORREF backgroundColor = 0;
  platform::COLORREF frameColor = 0;
  int frameWidth = 0;      // 0 to 100 points
  int outsideDisplay = 0;  // 0 shown, 1 washed out, 2 hidden

  // The largest side in pixels OK accepts.
  static constexpr int kMaxSide = 4000;
  // The smallest.
  static constexpr int kMinSide = 10;

 protected:
  void OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  void AfterExchange() override;
  bool OnOK() override;

 private:
  void onUnitChanged(bool widthCombo);
  void onKeepRatioClicked();
  void onSideEdited(bool widthEdit);
  // A side's edit and field: shown at the unit's precision; text left as
  // shown gives back the exact value it was shown for.
  struct ShownSide {
    QString text;
    double value = 0;
  };
  void ExchangeSide(DataExchange& dx, int editId, double& field, ShownSide& shown);

  bool changeGuard_ = false;
  ShownSide shownWidth_, shownHeight_;
  dialogs::ResolutionControls resolution_;
  CColButton* backgroundButton_;
  CColButton* frameButton_;
};

}  // namespace app
