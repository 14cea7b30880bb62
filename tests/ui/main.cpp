// The window tests need one QApplication for the whole run; Qt's offscreen platform lets them
// run without a display. The termination signals are blocked first, as the program's main does,
// so that the signal tests' signals reach only the signal thread.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/TerminationSignals.h"

int main(int argc, char* argv[]) {
  BlockTerminationSignals();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
