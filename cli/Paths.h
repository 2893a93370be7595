#pragma once

#include <string>

struct CommandLine;

// The file that name leads to through symbolic links, a missing one included: the
// file that writing to name writes.
std::string FollowLinks(std::string name);

// Before anything is read or written: a file the run writes (-o, --preview,
// --emit-decoder) that is a file it reads (a picture, the font, the character file,
// --decode's source) or another file it writes throws Exception naming both and their
// parts. Names are compared by the file they lead to: links followed, an existing file
// by its device and inode, one yet to be made by its folder and its name there.
// Standard input is the file it was redirected from; devices, FIFOs and standard output
// lose nothing and never clash.
void RefuseSharedFiles(const CommandLine& command);
