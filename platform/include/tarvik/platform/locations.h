#pragma once
// Every per-user and per-machine place the system uses. When the environment variable
// TARVIK_ROOT is set, all of them move below that folder (tests, the demo and CI use it so
// that nothing touches the real home). The base folders are created on first use, as the
// operating system would have them; folders below them belong to their users.
#include <filesystem>
#include <string>

namespace tarvik::platform {

enum class Hive { CurrentUser, LocalMachine };

// TARVIK_ROOT when set and not empty, else an empty path.
std::filesystem::path overrideRoot();

std::filesystem::path userDocumentsDir();    // R/home/Documents, or the XDG documents folder
std::filesystem::path publicDocumentsDir();  // R/public/Documents
std::filesystem::path programDataDir();      // R/programdata
std::filesystem::path registryDir(Hive hive);// folder that holds the hive's store
// Runtime folder for sockets and the window directory: mode 0700, owned by this user.
// Throws std::runtime_error with a clear message when it belongs to another user, cannot
// be created, or is so long that a socket path inside it would not fit.
std::filesystem::path runtimeDir();
// The runtime folder that runtimeDir() gives under TARVIK_ROOT = `root`, named only (not
// created, nothing checked): whoever removes a root removes this folder with it.
std::filesystem::path runtimeDirOfRoot(const std::filesystem::path& root);
std::filesystem::path tempDir();             // the user's temporary folder

// Folder of the running executable, and of the shared object that holds `address`
// (the add-in uses it to find programs installed beside itself).
std::filesystem::path executablePath();
std::filesystem::path executableDir();
std::filesystem::path moduleDir(const void* address);

// Appends "/" unless the path text already ends with one.
std::string withTrailingSlash(std::string path);

}  // namespace tarvik::platform
