// source_load.h: loading the sources by path into an ImagePackage, with what went wrong said in words,
// for front ends that have no message boxes (the command line).
#pragma once
#include <string>
#include <vector>

#include "package/image_package.h"
#include "package/screen_set.h"

namespace pictavo {

struct SourcePaths {
  std::string user;     // user image file
  std::string start;    // start image file
  std::string screens;  // folder of numbered JPEG files
  std::string package;  // package file (all three)
};

struct LoadFinding {
  enum Severity { Error, Warning, Note } severity = Error;
  std::string file;
  std::string message;
};

// Loads each source whose path is not empty, through the same loaders as the window, and sets the
// loaded flags as the window's loads do. Gives the number of errors among the findings added.
int LoadSources(ImagePackage& package, const SourcePaths& paths, std::vector<LoadFinding>& findings);

// Words for why a screen set ended, such as "no file with index 03".
std::string DescribeScreenSetEnd(const ScreenSetEnd& end);

}  // namespace pictavo
