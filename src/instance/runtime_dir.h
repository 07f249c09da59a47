#pragma once
// The folder that holds the lock file and the sockets: one only this user can
// enter, which is what keeps other users out of the reader's names.
#include <string>

#include "common/result.h"

namespace sornel::instance {

// The names, all derived from the application identifier.
inline constexpr const char* kLockName = "com.sornel.reader-sim";
inline constexpr const char* kMessageSocketName = "com.sornel.reader-siw";
inline constexpr const char* kQuitEventName = "com.sornel.reader.quit-for-update";

// $XDG_RUNTIME_DIR when it is ours and closed to others, else
// "sornel-<uid>" under the temp folder, made 0700. With `create` false a
// missing folder is a failure rather than made.
Result<std::string> runtime_dir(bool create);

// A fresh folder only this process knows of ("sornel-<uid>-XXXXXX" under the
// temp folder, 0700), for a start whose usual folder cannot be had safely:
// no other start finds names in it, so the reader then runs without the
// single-instance guard and the update-quit event rather than not at all.
Result<std::string> fresh_private_dir();

}  // namespace sornel::instance
