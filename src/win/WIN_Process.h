#pragma once
// Starting another program the way the shell starts one, with an argument vector and no shell.

#include <filesystem>
#include <string>
#include <vector>

namespace win {

// Whether the program may run with the user's rights: a regular file that can be executed, that
// no other user can change, in a folder that no other user can change (one with the sticky bit
// is safe). 0 when it may; else an errno value (EACCES for an unsafe program), and `problem`
// names the path (as a text of the program) and what is wrong with it.
int CheckStartable(const std::filesystem::path& path, std::string& problem);

// Starts the program with the arguments (the first names the program itself) and this
// process's environment: 0, or an errno value. Programs started here that have ended since are
// collected first, so that none stays behind as a zombie.
int StartProgram(const std::filesystem::path& path, const std::vector<std::string>& arguments);

} // namespace win
