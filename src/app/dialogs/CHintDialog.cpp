/*
 * Lays out every hint dialog: optional text above, a fixed-size picture, optional text below, then
 * either OK alone or OK and Cancel. The layout fixes the window to its contents' size.
 */
#include "app/dialogs/CHintDialog.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/AppResources.h"
#include "app/dialogs/DialogControls.h"

namespace app {
namespace {

QLabel* WrappedText(QWidget* parent, const QString& text, int width) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // Text wraps at the picture's width, so the text column matches the picture.
  label->setFixedWidth(width);
  return label;
}

}  // namespace

CHintDialog::CHintDialog(QWidget* parent, const Content& content)
    : QDialog(parent), picture_(LoadAppBitmap(content.pictureId)) {
  setWindowTitle(content.caption);
  auto* layout = new QVBoxLayout(this);
  const int width = content.pictureSize.width();
  if (!content.textAbove.isEmpty()) layout->addWidget(WrappedText(this, content.textAbove, width));
  auto* picture = new QLabel(this);
  // The label keeps its size even when the picture is null, so the layout stays the same.
  picture->setFixedSize(content.pictureSize);
  if (!picture_.isNull()) picture->setPixmap(QPixmap::fromImage(picture_));
  layout->addWidget(picture);
  if (!content.textBelow.isEmpty()) layout->addWidget(WrappedText(this, content.textBelow, width));
  if (content.withCancel) {
    layout->addLayout(dialogs::OkCancelRow(this));
  } else {
    auto* row = new QHBoxLayout;
    QPushButton* ok = dialogs::MakeButton(this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
  }
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Answers exec's result: Accepted after OK, Rejected after Cancel or closing.
int CHintDialog::DoModal() { return exec(); }

}  // namespace app
