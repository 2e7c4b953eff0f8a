#pragma once
// Private to the local server process: who owns a session folder, and the
// removal of folders left behind by a client that died without stopping its
// server. A session folder holds the room's secrets, so it is removed
// without following any link out of it.
#include <filesystem>

namespace quarrion::platform {

// Writes "client-owner" into a new session folder: this process's id, start
// time and boot, so that a later client can tell whether the folder's owner
// is still alive. False when it could not be written.
bool write_local_session_owner(const std::filesystem::path& session);

// Removes a folder and everything in it without following symbolic links
// and without leaving its file system. False when anything stayed.
bool remove_local_session_folder(const std::filesystem::path& folder);

// Removes every session folder in `root` that this client's kind made (a
// "session-" folder of this user with a "client-owner" file) and whose owner
// process is gone. Folders of a live client, and anything else, stay. The
// number of folders removed.
int remove_abandoned_local_sessions(const std::filesystem::path& root);

}  // namespace quarrion::platform
