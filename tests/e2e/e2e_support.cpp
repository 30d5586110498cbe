// Helpers shared by the end-to-end tests: Windows paths of build outputs, fresh work folders.
#include "e2e_support.h"

#include <filesystem>
#include <system_error>

namespace e2e {

std::string WindowsPath(const std::string& unixPath) {
  std::string path = unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

int MakeDir(const std::string& windowsPath) {
  std::error_code error;
  std::filesystem::create_directories(windowsPath, error);
  return error ? 0 : 1;
}

std::string FreshWorkDir(const std::string& name) {
  const std::string dir = WindowsPath(E2E_WORK_DIR) + "\\" + name;
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  MakeDir(dir);
  return dir;
}

std::string CommandLine(const std::string& unixPath) { return "\"" + WindowsPath(unixPath) + "\""; }

}  // namespace e2e
