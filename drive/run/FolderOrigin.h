#pragma once

#include <filesystem>
#include <vector>

namespace keldra {

// Whether the files of a backup folder were made where they are, or copied there with their times kept (cp
// -a, rsync -a, tar, a file manager's copy): a copy holds every object and leftover of the folder it was
// taken from, and the same header, so nothing in it but the births of its files tells it apart. A file the
// program writes is born before its last write; a file copied with its times kept is born after the last
// write it keeps. A copy that sets its files' times anew (a plain cp -r) is not told apart.
enum class FolderOrigin {
    madeHere,
    copied,
    // The file system keeps no birth times, or none of the files is there.
    untold,
};

// The origin of the folder `folder` as `files` (paths within it, some of which may be missing) tell it: half
// of those the file system tells the birth of or more born after their last write (beyond what its grain of
// time allows) is a copy. Reads their status only.
FolderOrigin originOf(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files);

} // namespace keldra
