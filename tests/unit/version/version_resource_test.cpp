// version_resource_test.cpp: each binary named on the command line carries the build's version in
// its VERSIONINFO resource, as Explorer's Details tab shows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pictavo_version.h"

namespace {

// Filled by main from the command line before the tests run; the test fails at once when it stays
// empty.
std::vector<std::string> g_binaries;

// The fields keep their defaults unless ReadVersion finds the fixed block, and read tells the test
// whether the rest means anything.
struct VersionInfo {
  bool read = false;
  DWORD fileMs = 0, fileLs = 0, productMs = 0, productLs = 0;
  std::string company, product, description, fileVersion, productVersion;
};

// Returns an empty string when the value is missing or empty; the reported length counts the
// terminating null, so one character is dropped.
std::string StringValue(const std::vector<char>& block, const char* name) {
  // The project writes one string table: US English, Unicode code page.
  std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) return "";
  return std::string(value, length - 1);
}

// Reads the whole version block into memory and then takes the fixed numeric versions and the
// named strings from it. A failure before the fixed block leaves read false, so the test can
// report GetLastError.
VersionInfo ReadVersion(const std::string& file) {
  VersionInfo info;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) || fixed == nullptr) {
    return info;
  }
  info.read = true;
  info.fileMs = fixed->dwFileVersionMS;
  info.fileLs = fixed->dwFileVersionLS;
  info.productMs = fixed->dwProductVersionMS;
  info.productLs = fixed->dwProductVersionLS;
  info.company = StringValue(block, "CompanyName");
  info.product = StringValue(block, "ProductName");
  info.description = StringValue(block, "FileDescription");
  info.fileVersion = StringValue(block, "FileVersion");
  info.productVersion = StringValue(block, "ProductVersion");
  return info;
}

TEST(VersionResource, EveryBinaryCarriesTheBuildsVersion) {
  ASSERT_FALSE(g_binaries.empty()) << "name the binaries to check on the command line";
  // MAKELONG puts its second argument in the high word. For a version 2.5.3, ms is 0x00020005 and
  // ls is 0x00030000, with the last field zero.
  const DWORD ms = MAKELONG(PICTAVO_VERSION_MINOR, PICTAVO_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, PICTAVO_VERSION_PATCH);
  for (const std::string& file : g_binaries) {
    SCOPED_TRACE(file);
    VersionInfo info = ReadVersion(file);
    ASSERT_TRUE(info.read) << "no version resource (error " << GetLastError() << ")";
    EXPECT_EQ(info.fileMs, ms);
    EXPECT_EQ(info.fileLs, ls);
    EXPECT_EQ(info.productMs, ms);
    EXPECT_EQ(info.productLs, ls);
    EXPECT_EQ(info.fileVersion, PICTAVO_VERSION);
    EXPECT_EQ(info.productVersion, PICTAVO_BUILD_STRING);
    EXPECT_EQ(info.company, PICTAVO_COMPANY);
    EXPECT_EQ(info.product, PICTAVO_PRODUCT);
    EXPECT_FALSE(info.description.empty());
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // One argument: the binaries, separated by semicolons (a CMake list).
  for (int i = 1; i < argc; ++i) {
    std::stringstream list(argv[i]);
    std::string item;
    // InitGoogleTest has already taken out its own flags. Each remaining argument is split on
    // semicolons and empty items are skipped, so "a.exe;;b.dll" gives two binaries.
    while (std::getline(list, item, ';')) {
      if (!item.empty()) g_binaries.push_back(item);
    }
  }
  return RUN_ALL_TESTS();
}
