#include "app/bars/CBrowsBar.h"

#include <QTreeWidget>

namespace app {

CBrowsBar::CBrowsBar(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
  tree_->setObjectName(QString::number(kTreeId));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // The bar's tree keeps the place and size it is created with.
  tree_->setGeometry(10, 100, 190, 250);
  tree_->show();
}

}  // namespace app
