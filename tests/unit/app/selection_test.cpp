// selection_test.cpp: the check boxes' rules: what each click ticks, enables and disables.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

namespace pictavo {
namespace {

// The enabled state of every control the rules touch, in one string: E enabled, - disabled,
// then the marks of the five boxes: X ticked, . unticked.
std::string Snapshot(const HeadlessWindow& w) {
  std::string s;
  for (int id : {IDC_USER_IMAGE, IDB_USER_IMAGE_BROWSE, IDE_USER_IMAGE_PATH, IDC_START_IMAGE, IDB_START_IMAGE_BROWSE,
                 IDE_START_IMAGE_PATH, IDC_SCREEN_SET, IDB_SCREEN_FOLDER_BROWSE, IDE_SCREEN_FOLDER, IDC_ALL_SOURCES,
                 IDC_PACKAGE_FILE, IDE_PACKAGE_FILE_PATH, IDB_PACKAGE_FILE_BROWSE})
    s += w.enabled(id) ? 'E' : '-';
  s += ' ';
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET, IDC_ALL_SOURCES, IDC_PACKAGE_FILE})
    s += w.checked(id) ? 'X' : '.';
  return s;
}

struct SelectionCase {
  const char* name;
  std::vector<int> clicks;
  //            user  start  screen all pkg pkgpath marks(user start screen all pkg)
  const char* expected;
};

class SelectionRules : public DialogTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionRules, ClicksGiveTheStatedControlStates) {
  Open();
  for (int id : GetParam().clicks) ASSERT_TRUE(window.Click(id)) << "control " << id << " could not be clicked";
  EXPECT_EQ(Snapshot(window), GetParam().expected);
  // After any click every state equals its mark, so a later exchange changes nothing.
  const SourceSelection& s = dialog->selection();
  EXPECT_EQ(s.userImageChecked, window.checked(IDC_USER_IMAGE) ? 1 : 0);
  EXPECT_EQ(s.startImageChecked, window.checked(IDC_START_IMAGE) ? 1 : 0);
  EXPECT_EQ(s.screenSetChecked, window.checked(IDC_SCREEN_SET) ? 1 : 0);
  EXPECT_EQ(s.allSourcesChecked, window.checked(IDC_ALL_SOURCES) ? 1 : 0);
  EXPECT_EQ(s.packageFileChecked, window.checked(IDC_PACKAGE_FILE) ? 1 : 0);
  std::string before = Snapshot(window);
  dialog->UpdateData(false);
  EXPECT_EQ(Snapshot(window), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionRules,
    ::testing::Values(
        SelectionCase{"AtStart", {}, "E--E--E--EE-- ....."},
        SelectionCase{"UserBoxAloneEnablesNothing", {IDC_USER_IMAGE}, "E--E--E--EE-- X...."},
        SelectionCase{"AllSourcesEnablesOnlyTickedPayloads", {IDC_USER_IMAGE, IDC_ALL_SOURCES}, "EEEE--E--EE-- X..X."},
        SelectionCase{"AllSourcesAloneTicksNoPayload", {IDC_ALL_SOURCES}, "E--E--E--EE-- ...X."},
        SelectionCase{"EachPayloadInSeparateMode",
                      {IDC_ALL_SOURCES, IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET},
                      "EEEEEEEEEEE-- XXXX."},
        SelectionCase{"UntickingAPayloadDisablesItsControls",
                      {IDC_ALL_SOURCES, IDC_START_IMAGE, IDC_START_IMAGE},
                      "E--E--E--EE-- ...X."},
        SelectionCase{"UntickAllSourcesGoesToPackageMode",
                      {IDC_USER_IMAGE, IDC_ALL_SOURCES, IDC_ALL_SOURCES},
                      "---------EEEE X...X"},
        SelectionCase{"PackageBoxAtStart", {IDC_PACKAGE_FILE}, "---------EEEE ....X"},
        SelectionCase{"UntickPackageGoesToSeparateMode",
                      {IDC_SCREEN_SET, IDC_PACKAGE_FILE, IDC_PACKAGE_FILE},
                      "E--E--EEEEE-- ..XX."},
        SelectionCase{"TickedPayloadStaysTickedButDisabledInPackageMode",
                      {IDC_ALL_SOURCES, IDC_USER_IMAGE, IDC_PACKAGE_FILE},
                      "---------EEEE X...X"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pictavo
