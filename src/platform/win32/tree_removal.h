// Removal of a folder tree that a path swap cannot redirect. Every folder is held open while its
// entries go, each entry is opened relative to that handle (never by its full path again), must
// still be the very entry the listing showed (same file id), and is deleted through its own
// handle. A folder that someone swaps for a junction or moves away during the walk therefore
// never leads the removal anywhere else: what was opened is what goes. (Wine resolves a
// relative open by the folder's name and follows links on open; the file-id check is what
// keeps it from acting on a swapped-in entry there.)
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/files.h"

namespace pellucor::platform::win32 {

// Removes everything below `folder` (a long-form path to a real folder, not a link) and then the
// folder itself; goes on past what it cannot remove and counts what really went.
Result<TreeFigures> remove_tree_by_handles(const std::wstring& folder);

// For the tests: called with each entry's name just before the walk opens it, so a test can
// change the tree at that very moment. Empty outside the tests.
void set_tree_removal_pause(std::function<void(const std::wstring& entry_name)> pause);

}  // namespace pellucor::platform::win32
