#pragma once
// What the user set on a file besides its bytes, handed from the file to the new copy that
// is to replace it, so that renaming the copy into place changes nothing but the content,
// as writing into the file would. Plain POSIX: the companion library shares it.
#include <sys/stat.h>

// Gives the new file (newFd) the group, the extended attributes (its ACL among them, and
// only those: what the new file inherited from its folder goes) and the mode of the old one
// (oldFd, whose status is old). Only for a file of this user's with a single name on the
// new file's file system: another owner cannot be given away, and other names would keep
// the old copy. False when any of it could not be given.
bool TakeOverAttributes(int oldFd, const struct stat& old, int newFd);
