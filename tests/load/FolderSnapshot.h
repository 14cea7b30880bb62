#pragma once
// The names and bytes of every file in a folder, to show that nothing was written there.

#include <map>
#include <set>
#include <string>

using FolderSnapshot = std::map<std::string, std::string>;  // file name -> content

// Every regular file directly in folder, read whole.
FolderSnapshot TakeSnapshot(const std::string& folder);

// The names of the entries directly in folder (contents are not read).
std::set<std::string> EntryNames(const std::string& folder);
