/*
 * Sends error reports either to a modal Qt box or to standard error. IsHeadless and the calling
 * thread decide which, because a box needs a screen and the window's thread. ShowErrorDialog takes
 * its text from ErrorDialogMessage. ShowApplicationError builds its text with ApplicationErrorText
 * from the class name, the executable's name and the offset.
 */
#include "ui/ErrorDialogs.h"

#include <cxxabi.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ExecutableDate.h"

namespace {

void ShowStopBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok);
  // exec blocks the caller until OK is pressed, and the other windows take no input meanwhile.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ReportOnStderr(const std::string& text) {
  std::cerr << text;
  // A line break is added only when the text lacks one; the flush makes the report appear even if
  // the process ends next.
  if (text.empty() || text.back() != '\n') std::cerr << '\n';
  std::cerr.flush();
}

}  // namespace

bool IsHeadless() {
  // qobject_cast yields null for a plain QCoreApplication or when no application exists, so a
  // console-only run counts as headless.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::string ApplicationTitle() {
  std::string name = ExecutableFileName();
  return name.empty() ? std::string("dynserver") : name;
}

void ShowErrorDialog(const std::exception& error) {
  const std::string message = ErrorDialogMessage(error.what());
  // A box can only be shown from the window's thread; from any other the text goes to stderr.
  if (IsHeadless() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    ReportOnStderr(message);
    return;
  }
  ShowStopBox(ApplicationTitle(), message);
}

std::string ExceptionClassName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : typeid(error).name();
}

std::string ApplicationErrorText(const std::string& className, const std::string& moduleName,
                                 std::uintptr_t offset, const std::string& message) {
  char address[32];
  // Example: offset 0x1A2B prints as 0000000000001A2B, which fits the buffer with room to spare.
  std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(offset));
  return "Exception " + className + " in module " + moduleName + " at " + address + ".\n" +
         StartUpFailureMessage(message) + "\n";
}

void ShowApplicationError(const std::exception& error, std::uintptr_t offset) {
  const std::string text =
      ApplicationErrorText(ExceptionClassName(error), ApplicationTitle(), offset, error.what());
  if (IsHeadless()) {
    ReportOnStderr(text);
    return;
  }
  ShowStopBox("Application Error", text);
}
