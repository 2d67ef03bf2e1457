// The main of the benchmarks that draw pages: Qt's application object is
// made on the main thread first, as the program makes it in main, before
// any worker draws text or reads a picture through Qt.
#include <benchmark/benchmark.h>

#include "platform/process/HeadlessApplication.h"

int main(int argc, char** argv) {
  if (!platform::MakeHeadlessApplication()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
