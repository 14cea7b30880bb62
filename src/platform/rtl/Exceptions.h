#pragma once
// The exception classes of the system. Every failure travels as an Exception (or a class derived
// from it); its message is what users see (error replies, error dialogs), and its class name is
// what the start-up's "Application Error" text names.

#include <memory>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message)
      : std::runtime_error(message), text_(std::make_shared<const std::string>(message)) {}
  const char* Message() const noexcept { return what(); }
  // The whole message, also where it holds a NUL character (what() ends at the first one).
  const std::string& MessageText() const noexcept { return *text_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const std::string> text_;
};

// Declares a class derived from Exception (or from another class declared this way) whose
// ClassName is its own name.
#define DYN_DECLARE_EXCEPTION(Name, Base)                             \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

// A text that does not convert to a number ("'%s' is not a valid integer value").
DYN_DECLARE_EXCEPTION(EConvertError, Exception);
// Failures of the data-access layer itself: a field or parameter not found, a closed dataset.
DYN_DECLARE_EXCEPTION(EDatabaseError, Exception);
// Failures reported by the database engine: connect, prepare, execute, fetch. It carries the
// engine's result code (SQLite's extended result code) of the failure, taken where the failure
// happened; 0 when the data-access layer itself found the fault (such as a refused statement).
class EOraError : public EDatabaseError {
 public:
  explicit EOraError(const std::string& message, int resultCode = 0)
      : EDatabaseError(message), resultCode_(resultCode) {}
  const char* ClassName() const noexcept override { return "EOraError"; }
  int ResultCode() const noexcept { return resultCode_; }

 private:
  int resultCode_;
};
// Failures of the HTTP server: a port that cannot be bound, an invalid port number.
DYN_DECLARE_EXCEPTION(ESocketError, Exception);
// A settings file that cannot be read, parsed or understood.
DYN_DECLARE_EXCEPTION(ESettingsError, Exception);
