/*
 * Builds the preferences dialog. Load fills the dialog's fields from an AppPrefs record and Store
 * writes them back. DoDataExchange moves the fields to and from controls found by numeric id,
 * checking the ranges that AppPrefs defines. The renderer radios are built but hidden. "最初の設定にもどす"
 * loads a default-constructed AppPrefs and pushes it to the controls. The record itself changes
 * only when the caller calls Store.
 */
#include "app/dialogs/CPrefsDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogControls.h"
#include "page/base/AppPrefs.h"

namespace app {

using namespace dialogs;

CPrefsDialog::CPrefsDialog(QWidget* parent) : CDataDialog(parent) {
  setWindowTitle(QStringLiteral("オプション"));
  // The renderer choice has one possible answer here: its group stays
  // hidden, but the value still travels through the exchange.
  QVBoxLayout* renderer = new QVBoxLayout;
  // Radio order gives OpenGL the value 0 and DirectX the value 1.
  renderer->addWidget(MakeRadio(this, 1090, QStringLiteral("OpenGL")));
  renderer->addWidget(MakeRadio(this, 1091, QStringLiteral("DirectX")));
  QGroupBox* rendererGroup = MakeGroup(this, QStringLiteral("立体図形の表示方法（再起動後に有効）"), renderer, 1122);
  rendererGroup->hide();

  QVBoxLayout* compress = new QVBoxLayout;
  compress->addWidget(MakeCheckBox(this, 1111, QStringLiteral("圧縮して保存")));
  QVBoxLayout* undo = new QVBoxLayout;
  undo->addLayout(Row({MakeEdit(this, 1110, 3), Text(this, QStringLiteral("回　（1～20、大きい数ではメモリを多く使います。）"))}));
  QVBoxLayout* gaps = new QVBoxLayout;
  gaps->addLayout(Row({Text(this, QStringLiteral("横")), MakeEdit(this, 1114, 3), Text(this, QStringLiteral("ピクセル(1～100)"))}));
  gaps->addLayout(Row({Text(this, QStringLiteral("縦")), MakeEdit(this, 1115, 3), Text(this, QStringLiteral("ピクセル(1～100)"))}));
  QVBoxLayout* web = new QVBoxLayout;
  web->addWidget(MakeCheckBox(this, 1116, QStringLiteral("インターネットに接続して最新情報を取得")));
  QPushButton* reset = MakeButton(this, 1092, QStringLiteral("最初の設定にもどす"));
  connect(reset, &QPushButton::clicked, this, &CPrefsDialog::onReset);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rendererGroup);
  layout->addWidget(MakeGroup(this, QStringLiteral("立体図形（CorvandelVelto形式）の保存"), compress));
  layout->addWidget(MakeGroup(this, QStringLiteral("元に戻せる回数（再起動後に有効）"), undo));
  layout->addWidget(MakeGroup(this, QStringLiteral("ライブラリ一覧の間隔"), gaps));
  layout->addWidget(MakeGroup(this, QStringLiteral("最新情報の取得（再起動後に有効）"), web));
  layout->addLayout(Row({reset}));
  layout->addLayout(OkCancelRow(this));
}

CPrefsDialog::~CPrefsDialog() = default;

void CPrefsDialog::Load(const page::AppPrefs& prefs) {
  renderer = prefs.mLibVImp;
  // Any nonzero stored flag counts as on; Store writes back exactly 1 or 0.
  compress = prefs.mZ4Compress != 0;
  undoDepth = prefs.mMaxUndo;
  listGapH = prefs.mListGapH;
  listGapV = prefs.mListGapV;
  webUse = prefs.mWebUse != 0;
}

void CPrefsDialog::Store(page::AppPrefs& prefs) const {
  prefs.mLibVImp = renderer;
  prefs.mZ4Compress = compress ? 1 : 0;
  prefs.mMaxUndo = undoDepth;
  prefs.mListGapH = listGapH;
  prefs.mListGapV = listGapV;
  prefs.mWebUse = webUse ? 1 : 0;
  prefs.mWebUseUnset = 0;
}

void CPrefsDialog::DoDataExchange(DataExchange& dx) {
  // When reading with neither button checked, renderer is left as it was. When writing, a value
  // other than 0 or 1 leaves both unchecked.
  dx.Radio({Item<QAbstractButton>(1090), Item<QAbstractButton>(1091)}, renderer);
  dx.Check(Item<QCheckBox>(1111), compress);
  // The limits come from AppPrefs, but the label texts spell out "1～20" and "1～100" on their own.
  dx.Int(Item<QLineEdit>(1110), undoDepth, page::AppPrefs::kMinUndo, page::AppPrefs::kMaxUndo);
  dx.Int(Item<QLineEdit>(1114), listGapH, page::AppPrefs::kMinListGap, page::AppPrefs::kMaxListGap);
  dx.Int(Item<QLineEdit>(1115), listGapV, page::AppPrefs::kMinListGap, page::AppPrefs::kMaxListGap);
  dx.Check(Item<QCheckBox>(1116), webUse);
}

// Shows the defaults; the preferences change only when OK is stored.
void CPrefsDialog::onReset() {
  // Load only sets the dialog's fields; UpdateData(false) then shows them.
  Load(page::AppPrefs());
  UpdateData(false);
}

}  // namespace app
