#pragma once
// A hint dialog: a picture that explains an operation, and OK (a question
// also has Cancel). It runs modally through DoModal and answers
// QDialog::Accepted or Rejected; each hint (CAngWarnDialog, ...) chooses
// what it shows.
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

namespace app {

// A picture (and text) over the buttons; each hint's class only chooses
// what it shows.
class CHintDialog : public QDialog {
  Q_OBJECT
 public:
  int DoModal();

  // The picture shown; null when its file is missing (the place stays).
  const QImage& Picture() const { return picture_; }

 protected:
  struct Content {
    QString caption;
    int pictureId = 0;  // the resource bitmap (AppResources: LoadAppBitmap)
    QSize pictureSize;  // the place kept for it
    QString textAbove, textBelow;  // empty: none
    bool withCancel = false;       // "キャンセル" beside OK
  };
  CHintDialog(QWidget* parent, const Content& content);

 private:
  QImage picture_;
};

}  // namespace app
