#pragma once

#include <string>

// The file that name leads to through symbolic links, a missing one included: the
// file that writing to name writes.
std::string FollowLinks(std::string name);
