// A print to a PDF is done only as its disk holds it: the PDF is read back
// whole against every byte its writer wrote (a disk played to hold other
// bytes, support/PlayedDisk.h), else refused, the PDF there before byte
// for byte and nothing beside it.
#include <gtest/gtest.h>

#include <QPrinter>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/printing/PagePrinter.h"
#include "page/RenderFixtures.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/files/Paths.h"
#include "support/PlayedDisk.h"
#include "support/TempDir.h"

namespace {

// A page with a picture of grain.
std::unique_ptr<page::SDoc> PageWithGrain() {
  auto doc = pagetest::MakeJapanesePage();
  auto grain = std::make_unique<platform::Image>(400, 400, 32, true);
  std::mt19937 noise(3);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      grain->SetBgra(x, y, {static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise()),
                            static_cast<std::uint8_t>(noise()), 255});
  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(std::move(grain), false, false);
  pagetest::AddShape(*doc, std::move(picture), 10, 10, 200, 150);
  return doc;
}

int Print(page::SDoc& doc, const std::string& pdf) {
  page::SView view;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setFullPage(true);
  return app::PrintPage(view, doc, printer);
}

TEST(PdfReadBack, APdfWhoseDiskHoldsOtherBytesIsRefusedAndThePdfBeforeStays) {
  const testsupport::TempDir dir;
  const std::string pdf = dir.File("page.pdf");
  const auto doc = PageWithGrain();
  ASSERT_EQ(Print(*doc, pdf), 0);
  const auto size = static_cast<std::int64_t>(testsupport::ReadText(pdf).size());
  testsupport::WriteText(pdf, "the PDF before");
  std::vector<testsupport::DiskFault> faults = testsupport::DiskFaults();
  faults.push_back({"its last byte flipped", size - 1, testsupport::FlippedAt(size - 1)});
  // As a stick whose room ends inside the PDF, where its PDF is smaller
  // than 64 KiB.
  faults.push_back({"writes dropped past its middle", size / 2, testsupport::DroppedFrom(size / 2)});
  for (const testsupport::DiskFault& fault : faults) {
    if (fault.from >= size) continue;
    SCOPED_TRACE(fault.name);
    int printed = 0;
    {
      const testsupport::PlayedDisk played(fault.read);
      printed = Print(*doc, pdf);
    }
    EXPECT_EQ(printed, page::kResultFileIo) << "writing failed";
    EXPECT_EQ(testsupport::ReadText(pdf), "the PDF before");
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.pdf"}) << "nothing left";
  }
}

}  // namespace
