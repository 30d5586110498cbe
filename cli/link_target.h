// link_target.h: the --to argument of write (tcp:HOST:PORT, serial:DEVICE[:BAUD]) and the settings
// file that points the terminal library at it.
#pragma once
#include <string>

namespace pictavo::cli {

struct LinkTarget {
  bool serial = false;
  std::string host;        // tcp
  unsigned port = 0;       // tcp
  std::string device;      // serial: COM5, /dev/ttyUSB0
  unsigned baud = 115200;  // serial
};

// Gives 1 and the target, or 0 and why the text is not one.
int ParseLinkTarget(const std::string& text, LinkTarget& target, std::string& why);

// Writes the library's section (QorvaViaLink: Transport, Host, TcpPort, ComPort, BaudRate) for target
// into file. Gives 1 on success.
int WriteLinkSettings(const std::string& file, const LinkTarget& target);

// A settings file of our own in the temporary folder for one target, removed with this object. path()
// is empty when there is no temporary folder.
class LinkSettingsFile {
 public:
  LinkSettingsFile();
  ~LinkSettingsFile();
  LinkSettingsFile(const LinkSettingsFile&) = delete;
  LinkSettingsFile& operator=(const LinkSettingsFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pictavo::cli
