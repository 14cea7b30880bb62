#pragma once
// A private runtime folder for a run whose environment names none. Qt keeps per-user runtime
// files in XDG_RUNTIME_DIR and warns at start when it is not set; this sets it to a fresh
// folder only the user can enter (mode 0700) for the run and removes the folder at the end.

#include <string>

class TPrivateRuntimeFolder {
 public:
  // When XDG_RUNTIME_DIR is unset or empty, creates a folder under the temporary folder
  // (TMPDIR, else /tmp) and sets XDG_RUNTIME_DIR to it; otherwise does nothing. Construct it
  // before the QApplication, while no other thread runs. When no folder can be made, the
  // environment stays as it is (Qt then warns and uses its own default).
  TPrivateRuntimeFolder();
  // Removes the folder it made with what it holds, and unsets XDG_RUNTIME_DIR again.
  ~TPrivateRuntimeFolder();
  TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
  TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

  // The folder this object made; empty when the environment already named one.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
