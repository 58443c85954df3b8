// Where the program finds its data files (the error templates and the MIME
// table) and the programs installed beside it, wherever it was started from.
#pragma once

#include <string>
#include <vector>

// The folders searched for data files, in order: the working folder (as ""),
// the user's data folder (AppDataPath), then the folder the files were
// installed in. A file in an earlier folder hides the same name in a later
// one, so a user can replace one template without copying the others.
std::vector<std::string> DataFileFolders();

// The first folder + name that is a regular file. When none is, the name as
// given, so that messages show what was looked for. An absolute name is
// taken as it is.
std::string FindDataFile(const std::string& name, const std::vector<std::string>& folders);

// The folder of the running executable, ending with "/"; empty when the
// system cannot tell.
std::string RunningProgramFolder();

// Where the installed data files are: found from the executable's own place,
// so an install under any prefix finds its files, else the folder chosen at
// build time. Ends with "/".
std::string InstalledDataFolder();
