#pragma once
// The names and bytes of every file in a folder, to show that nothing was written there.

#include <map>
#include <string>

using FolderSnapshot = std::map<std::string, std::string>;  // file name -> content

// Every regular file directly in folder, read whole.
FolderSnapshot TakeSnapshot(const std::string& folder);
