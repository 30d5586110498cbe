// dir_search_test.cpp: wildcard folder search with Windows' rules, on this platform's back end.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dir_search.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

// Returning 1 lets the search go on; the First sink below shows that 0 stops it.
class Collect : public DirEntrySink {
 public:
  int OnEntry(const char* name) override {
    names.insert(name);
    return 1;
  }
  std::set<std::string> names;
};

TEST(DirSearch, PatternsMatchLikeWindowsFileSearch) {
  test::TempDir dir;
  for (const char* file : {"00a.jpg", "01B.JPG", "02c.jpeg", "x.jpg", "notes.txt", "noext", "a.b.jpg"}) {
    test::WriteBytes(dir.Join(file), {1});
  }
  test::MakeDirectory(dir.Join("03.jpg"));
  test::MakeDirectory(dir.Join("sub"));
  test::WriteBytes(dir.Join("sub/04.jpg"), {1});

  using Names = std::set<std::string>;
  const Names all = {"00a.jpg", "01B.JPG", "02c.jpeg", "x.jpg", "notes.txt", "noext", "a.b.jpg", "03.jpg", "sub"};
  struct Case {
    const char* pattern;
    Names expected;
  };
  // Matching ignores case, and "*.jpg" does not take "02c.jpeg". Folders such as "03.jpg" and
  // "sub" are matched like files, and only the top level is searched, so sub/04.jpg is never
  // found.
  const Case cases[] = {
      {"*.jpg", {"00a.jpg", "01B.JPG", "x.jpg", "a.b.jpg", "03.jpg"}},
      {"*.JPG", {"00a.jpg", "01B.JPG", "x.jpg", "a.b.jpg", "03.jpg"}},
      {"*", all},
      {"*.*", all},
      {"??.jpg", {"03.jpg"}},
      {"0?a.jpg", {"00a.jpg"}},
      {"0*", {"00a.jpg", "01B.JPG", "02c.jpeg", "03.jpg"}},
      {"*.jp", {}},
      {"NOEXT", {"noext"}},
      {"*b*", {"01B.JPG", "a.b.jpg", "sub"}},
      {"04.jpg", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Collect collect;
    // The pattern joins the folder with a backslash, and the count returned equals the number of
    // names given to the sink.
    std::int32_t found = SearchDirectory((dir.path() + "\\" + c.pattern).c_str(), collect);
    EXPECT_EQ(collect.names, c.expected);
    EXPECT_EQ(found, static_cast<std::int32_t>(c.expected.size()));
  }
}

// A missing folder and an empty text both give 0 without calling the sink.
TEST(DirSearch, AMissingFolderOrEmptyTextFindsNothingAndASinkCanStop) {
  test::TempDir dir;
  Collect collect;
  EXPECT_EQ(SearchDirectory((dir.path() + "\\missing\\*").c_str(), collect), 0);
  EXPECT_EQ(SearchDirectory("", collect), 0);
  EXPECT_TRUE(collect.names.empty());

  for (const char* file : {"1.jpg", "2.jpg", "3.jpg"}) test::WriteBytes(dir.Join(file), {});
  class First : public DirEntrySink {
   public:
    int OnEntry(const char*) override { return 0; }
  } first;
  // The sink stops the search at the first entry, yet that entry is still counted, so the result
  // is 1.
  EXPECT_EQ(SearchDirectory((dir.path() + "\\*.jpg").c_str(), first), 1);
}

}  // namespace
}  // namespace pictavo
