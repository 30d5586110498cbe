// Helpers shared by the end-to-end tests: Windows paths of build outputs, fresh work folders, assertions.
#pragma once

#include <string>

#include "uidriver.h"

namespace e2e {

// The Windows path of a file of the build tree (Wine shows the Linux root as drive Z:).
std::string WindowsPath(const std::string& unixPath);

// An empty folder for one test under the tests' work folder; returns its Windows path.
std::string FreshWorkDir(const std::string& name);

// Creates a folder (and its parents) from a Windows path; 1 on success.
int MakeDir(const std::string& windowsPath);

// The command line that runs a program given by its build-tree path.
std::string CommandLine(const std::string& unixPath);

}  // namespace e2e

// Asserts that a driver call succeeded and shows the driver's reason when it did not.
#define DRIVER_OK(driver, call) ASSERT_EQ(1, (call)) << (driver).LastError()
