#pragma once
// A private runtime folder for a run whose environment names none. Qt keeps per-user runtime
// files in XDG_RUNTIME_DIR and warns at start when it is not set; this sets it to a fresh
// folder only the user can enter (mode 0700) for the run and removes the folder at the end.
//
// The folder is named dynserver-runtime-<process id>-XXXXXX and holds a lock file that the run
// keeps locked (flock) while it lives. A run that ended without removing its folder (a crash,
// SIGKILL) leaves the lock free, and the next run that makes a folder in the same place removes
// it.

#include <string>

// Under parent, removes the runtime folders that runs of this program by this user left behind:
// real folders (no links) owned by the user, named as above, whose lock file is free, or which
// have no lock file while no process of their id runs (a run ended between making its folder and
// locking it). Folders of other names, of other users, or in use stay. Errors are ignored.
void RemoveStaleRuntimeFolders(const std::string& parent);

class TPrivateRuntimeFolder {
 public:
  // The lock file inside the folder.
  static constexpr const char* kLockFileName = "dynserver.lock";

  // When XDG_RUNTIME_DIR is unset or empty, removes the stale runtime folders under the
  // temporary folder (TMPDIR, else /tmp), makes a new one there, locks its lock file and sets
  // XDG_RUNTIME_DIR to it; otherwise does nothing. Construct it before the QApplication, while no
  // other thread runs. When no folder can be made, the environment stays as it is (Qt then warns
  // and uses its own default).
  TPrivateRuntimeFolder();
  // Removes the folder it made with what it holds, and unsets XDG_RUNTIME_DIR again.
  ~TPrivateRuntimeFolder();
  TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
  TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

  // The folder this object made; empty when the environment already named one.
  const std::string& Path() const { return path_; }

  // Removes the folder now, for a process that is about to end without running destructors. Any
  // thread; touches neither the environment nor this object.
  void RemoveNow() const;

 private:
  std::string path_;
  int lockFd_ = -1;  // holds the lock on the lock file for the run
};
